#include "features/settings_dashboard/security_links_page.h"

#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A row that pushes its link on a click.
class SecurityLinkRow : public QWidget
{
public:
    SecurityLinkRow(const SecurityLink& link, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), onClick_(std::move(onClick))
    {
        setObjectName(u"SecurityLink:"_s + link.location);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const AppThemeData theme = WidgetTheme::of(parent);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(link.title, this);
        title->setTextFormat(Qt::PlainText);
        title->setFont(WidgetTheme::font(QFont::DemiBold, 15));
        texts->addWidget(title);
        if (!link.subtitle.isEmpty()) {
            auto* subtitle = new QLabel(link.subtitle, this);
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setFont(WidgetTheme::font(QFont::Normal, 13));
            subtitle->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
            texts->addWidget(subtitle);
        }
        row->addLayout(texts, 1);
        row->addSpacing(26); // the chevron, painted
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        if (underMouse()) {
            QColor hover = AppColors::primaryOf(theme);
            hover.setAlphaF(0.08);
            painter.fillRect(rect(), hover);
        }
        drawMaterialGlyph(painter, QRectF(width() - 38, (height() - 24) / 2.0, 24, 24), glyph::chevronRight,
            AppColors::textSecondary(theme), 22);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

} // namespace

const QList<SecurityLink>& securityLinks()
{
    static const QList<SecurityLink> links{
        {u"Khôi phục tin nhắn mã hóa (Recovery Key)"_s, u"Nhập khóa bảo mật / Mật khẩu khôi phục"_s,
         u"/recovery-key-restore"_s},
        {u"Xác thực thiết bị chéo (Emoji SAS)"_s, u"Xác minh trực tiếp từ thiết bị khác của bạn"_s,
         u"/device-verification"_s},
        {u"Thiết lập sao lưu bảo mật E2EE"_s, {}, u"/e2ee-setup"_s},
        {u"Quản lý phiên đăng nhập"_s, {}, u"/sessions"_s},
        {u"Recovery Key"_s, {}, u"/security/recovery-key-display"_s},
        {u"Secure Account Setup"_s, {}, u"/security/cross-signing"_s},
        {u"Xác minh thiết bị qua QR"_s, {}, u"/security/verify-qr"_s},
        {u"Người dùng đã chặn"_s, {}, u"/blocked-users"_s},
    };
    return links;
}

SecurityLinksPage::SecurityLinksPage(const QString& title, platform::router::Router* router, QWidget* parent)
    : QWidget(parent), router_(router)
{
    setObjectName(u"SecurityLinksPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(WidgetTheme::font(QFont::Bold, 22));
    layout->addWidget(heading);
    auto* card = new QWidget(this);
    card->setObjectName(u"SecurityLinksCard"_s);
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    for (const SecurityLink& link : securityLinks()) {
        const QString location = link.location;
        auto* row = new SecurityLinkRow(link, [this, location] {
            if (router_)
                router_->push(location);
        }, card);
        list->addWidget(row);
        rows_.append(row);
    }
    card->setMaximumWidth(720);
    layout->addWidget(card);
    layout->addStretch(1);
}

void SecurityLinksPage::paintEvent(QPaintEvent*)
{
    // The list sits on a rounded card of the theme's surface.
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (QWidget* child : findChildren<QWidget*>(u"SecurityLinksCard"_s)) {
        painter.setPen(QPen(AppColors::border(theme), 1));
        painter.setBrush(AppColors::surface(theme));
        painter.drawRoundedRect(QRectF(child->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
}

} // namespace zv
