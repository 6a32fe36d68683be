#include "features/notifications/screens/system_notifications_screen.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

SystemNotificationsScreen::SystemNotificationsScreen(std::function<void()> goBack, QWidget* parent)
    : QWidget(parent), goBack_(std::move(goBack))
{
    setObjectName(u"SystemNotificationsScreen"_s);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new VanuAppBar(u"Thông báo hệ thống"_s, {}, this);
    bar->setCanGoBack(static_cast<bool>(goBack_));
    connect(bar, &VanuAppBar::backRequested, this, [this] {
        if (goBack_)
            goBack_();
    });
    layout->addWidget(bar);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"SystemNotificationsList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    content_ = new QWidget;
    scroll->setWidget(content_);
    build();
}

void SystemNotificationsScreen::build()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPalette page = palette();
    page.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(page);
    qDeleteAll(content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete content_->layout();
    content_->setObjectName(u"SystemNotificationsContent"_s);
    content_->setStyleSheet(u"QWidget#SystemNotificationsContent { background: %1; }"_s
                                .arg(AppColors::background(theme).name()));
    auto* list = new QVBoxLayout(content_);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);
    const QColor primary = AppColors::primaryOf(theme);
    QColor tint = primary;
    tint.setAlphaF(0.12);
    for (int i = 0; i < kSampleCount; ++i) {
        auto* card = new QFrame(content_);
        card->setObjectName(u"SystemNoticeCard"_s);
        card->setStyleSheet(u"QFrame#SystemNoticeCard { background: %1; border: 1px solid %2; border-radius: 14px; }"_s
                                .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(14);
        auto* icon = new QLabel(u"ℹ"_s, card);
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(44, 44);
        icon->setStyleSheet(u"background: %1; color: %2; border-radius: 22px; font-size: 20px; font-weight: 700;"_s
                                .arg(tint.name(QColor::HexArgb), primary.name()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* heading = new QLabel(u"Cập nhật bảo mật"_s, card);
        heading->setFont(WidgetTheme::font(QFont::Bold, 15));
        heading->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
        auto* text = new QLabel(u"Chúng tôi đã cập nhật chính sách bảo mật mới. Vui lòng xem chi tiết."_s, card);
        text->setWordWrap(true);
        text->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
        auto* time = new QLabel(u"2 giờ trước"_s, card);
        time->setFont(WidgetTheme::font(QFont::Normal, 11));
        time->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
        texts->addWidget(heading);
        texts->addWidget(text);
        texts->addWidget(time);
        row->addLayout(texts, 1);
        list->addWidget(card);
    }
    list->addStretch(1);
}

void SystemNotificationsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !property("building").toBool()) {
        setProperty("building", true);
        build();
        setProperty("building", false);
    }
}

} // namespace zv
