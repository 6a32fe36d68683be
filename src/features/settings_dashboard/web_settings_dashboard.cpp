#include "features/settings_dashboard/web_settings_dashboard.h"

#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/settings_dashboard/logout_confirm_dialog.h"
#include "features/settings_dashboard/settings_dashboard_services.h"
#include "platform/router/router.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kRed(0xEF, 0x44, 0x44);
const QColor kViolet(0x8B, 0x5C, 0xF6);
const QColor kCaptionGrey(0x94, 0xA3, 0xB8);
// The page area's own background, one per brightness.
const QColor kDarkPageBackground(0x0D, 0x1A, 0x12);
const QColor kLightPageBackground(0xF8, 0xFA, 0xFC);

QIcon glyphIcon(char16_t glyph, const QColor& color)
{
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawMaterialGlyph(painter, QRectF(0, 0, 20, 20), glyph, color, 20);
    return QIcon(pixmap);
}

// A round badge with the settings icon at the head of the menu.
class HeaderBadge : public QWidget
{
public:
    explicit HeaderBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
        QColor tint = primary;
        tint.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(rect(), 12, 12);
        drawMaterialGlyph(painter, rect(), glyph::settings, primary, 24);
    }
};

} // namespace

SettingsMenuItem::SettingsMenuItem(const SettingsMenuEntry& entry, bool destructive, QWidget* parent)
    : QWidget(parent)
    , entry_(entry)
    , destructive_(destructive)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(destructive_ ? 48 : 58);
    setAccessibleName(entry_.title);
}

void SettingsMenuItem::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QSize SettingsMenuItem::sizeHint() const
{
    return {280, height()};
}

void SettingsMenuItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
        QColor fill = primary;
        fill.setAlphaF(0.12);
        QColor outline = primary;
        outline.setAlphaF(0.35);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 10, 10);
    } else if (hovered_) {
        QColor fill = theme.isDark() ? QColor(255, 255, 255) : QColor(0, 0, 0);
        fill.setAlphaF(0.04);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 10, 10);
    }

    QColor iconColor = AppColors::textSecondary(theme);
    QColor titleColor = AppColors::textPrimary(theme);
    if (destructive_) {
        iconColor = kRed;
        titleColor = kRed;
    } else if (selected_) {
        iconColor = primary;
        titleColor = primary;
    } else if (entry_.violetIcon) {
        iconColor = kViolet;
    }
    const QRectF iconBox(12, (height() - 22) / 2.0, 22, 22);
    drawMaterialGlyph(painter, iconBox, entry_.icon, iconColor, 21);

    const int textLeft = 48;
    const int trailing = selected_ ? 30 : 12;
    const int textWidth = width() - textLeft - trailing;
    QFont titleFont = WidgetTheme::font(selected_ || destructive_ ? QFont::Bold : QFont::Medium, 14);
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    const QFontMetrics titleMetrics(titleFont);
    if (destructive_ || entry_.subtitle.isEmpty()) {
        painter.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         titleMetrics.elidedText(entry_.title, Qt::ElideRight, textWidth));
    } else {
        painter.drawText(QRect(textLeft, 9, textWidth, 20), Qt::AlignVCenter | Qt::AlignLeft,
                         titleMetrics.elidedText(entry_.title, Qt::ElideRight, textWidth));
        const QFont subtitleFont = WidgetTheme::font(QFont::Normal, 12);
        painter.setFont(subtitleFont);
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(QRect(textLeft, 30, textWidth, 18), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(subtitleFont).elidedText(entry_.subtitle, Qt::ElideRight, textWidth));
    }
    if (selected_)
        drawMaterialGlyph(painter, QRectF(width() - 28, (height() - 20) / 2.0, 20, 20), glyph::chevronRight, primary, 20);
}

void SettingsMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void SettingsMenuItem::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void SettingsMenuItem::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

WebSettingsDashboard::WebSettingsDashboard(WebWorkspaceController& controller, SettingsDashboardServices* services,
                                           platform::router::Router* router, PageSlot pages, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , services_(services)
    , router_(router)
    , pages_(std::move(pages))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    menu_ = buildMenu();
    row->addWidget(menu_);
    pageHost_ = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(pageHost_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pageHost_, 1);

    // The search text survives leaving the section: the field shows it again.
    search_->setText(controller_.settingsQuery());
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { controller_.setSettingsQuery(text); });
    connect(&controller_, &WebWorkspaceController::settingsChanged, this, [this] {
        applyFilter();
        applySelection();
        buildSelectedSettingsScreen();
    });
    applyTheme();
    applyFilter();
    applySelection();
    buildSelectedSettingsScreen();
}

QWidget* WebSettingsDashboard::buildMenu()
{
    auto* menu = new QWidget(this);
    menu->setFixedWidth(kMenuWidth);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(16, 20, 16, 12);
    column->setSpacing(0);
    column->addWidget(buildHeader(menu));
    column->addSpacing(16);

    search_ = new QLineEdit(menu);
    search_->setPlaceholderText(u"Tìm kiếm cài đặt..."_s);
    search_->setClearButtonEnabled(true);
    search_->setMinimumHeight(38);
    search_->addAction(glyphIcon(glyph::search, kCaptionGrey), QLineEdit::LeadingPosition);
    column->addWidget(search_);
    column->addSpacing(12);

    auto* scroll = new QScrollArea(menu);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    // The entries sit on the menu column's own surface.
    scroll->setObjectName(u"settingsMenuScroll"_s);
    list->setObjectName(u"settingsMenuEntries"_s);
    scroll->setStyleSheet(u"QScrollArea#settingsMenuScroll { background: transparent; }"
                          " QWidget#settingsMenuEntries { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(2);
    bool first = true;
    for (const SettingsMenuEntry& entry : webSettingsMenu()) {
        if (!entry.groupCaption.isEmpty()) {
            // The gap between groups stays while searching; only the caption goes.
            if (!first)
                entries->addSpacing(14);
            auto* caption = new QLabel(entry.groupCaption, list);
            caption->setFont(WidgetTheme::font(QFont::Bold, 11, 0.6));
            caption->setContentsMargins(12, 4, 0, 6);
            captions_.append(caption);
            entries->addWidget(caption);
        }
        first = false;
        auto* item = new SettingsMenuItem(entry, false, list);
        connect(item, &SettingsMenuItem::clicked, this, [this, item] { onItemClicked(item); });
        items_.append(item);
        entries->addWidget(item);
    }
    entries->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    column->addSpacing(8);
    signOut_ = new SettingsMenuItem(SettingsMenuEntry{{}, u"Đăng xuất tài khoản"_s, {}, std::nullopt, glyph::logout},
                                    true, menu);
    connect(signOut_, &SettingsMenuItem::clicked, this, [this] { showLogoutConfirmDialog(); });
    column->addWidget(signOut_);
    return menu;
}

QWidget* WebSettingsDashboard::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new HeaderBadge(header));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = new QLabel(u"Cài đặt hệ thống"_s, header);
    title_->setFont(WidgetTheme::font(QFont::Bold, 18));
    subtitle_ = new QLabel(u"Tùy biến tài khoản & ứng dụng"_s, header);
    subtitle_->setFont(WidgetTheme::font(QFont::Normal, 12));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    return header;
}

QStringList WebSettingsDashboard::visibleTitles() const
{
    QStringList titles;
    for (const SettingsMenuItem* item : items_) {
        if (!item->isHidden())
            titles.append(item->entry().title);
    }
    return titles;
}

void WebSettingsDashboard::applyFilter()
{
    const QString query = controller_.settingsQuery();
    for (QLabel* caption : captions_)
        caption->setVisible(query.isEmpty());
    for (SettingsMenuItem* item : items_)
        item->setVisible(settingsEntryMatches(item->entry(), query));
}

void WebSettingsDashboard::applySelection()
{
    for (SettingsMenuItem* item : items_)
        item->setSelected(item->entry().tab == controller_.selectedSettingsTab());
}

void WebSettingsDashboard::buildSelectedSettingsScreen()
{
    const WebSettingsTab tab = controller_.selectedSettingsTab();
    if (pageTab_ == tab)
        return;
    pageTab_ = tab;
    if (page_) {
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    page_ = pages_ ? pages_(tab) : nullptr;
    if (page_) {
        page_->setParent(pageHost_);
        pageHost_->layout()->addWidget(page_);
        page_->show();
    }
}

void WebSettingsDashboard::onItemClicked(SettingsMenuItem* item)
{
    if (item->entry().tab) {
        controller_.setSelectedSettingsTab(*item->entry().tab);
        return;
    }
    if (services_)
        services_->showAccountSwitcher(this);
}

QCoro::Task<void> WebSettingsDashboard::showLogoutConfirmDialog()
{
    return runLogout(QPointer<WebSettingsDashboard>(this));
}

QCoro::Task<void> WebSettingsDashboard::runLogout(QPointer<WebSettingsDashboard> self)
{
    SettingsDashboardServices* services = self->services_;
    const QString userId = services ? services->signedInUserId() : QString();
    bool hasBackup = false;
    if (services && !userId.isEmpty()) {
        try {
            hasBackup = co_await services->hasKeyBackup();
        } catch (const std::exception& error) {
            // Unknown counts as missing: the warning is shown rather than wrongly left out.
            AppLogService::warn(u"Không kiểm tra được bản sao lưu khóa: "_s + QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return;
    }
    QWidget* context = self.data();
    const bool confirmed = co_await LogoutConfirmDialog::ask(context, userId, hasBackup);
    if (!confirmed || !self)
        co_return;
    if (services) {
        try {
            co_await services->logout();
        } catch (const std::exception& error) {
            AppLogService::error(u"Đăng xuất thất bại"_s, {.error = QString::fromUtf8(error.what()), .stackTrace = std::nullopt, .tag = u"ZONE"_s});
            // A failure that still ended the session (the server unreachable, a purge left unfinished) leaves
            // nobody signed in: the sign-in screen follows all the same. Only a sign-out that kept the
            // session leaves the user where they are.
            if (!self || !services->signedInUserId().isEmpty())
                co_return;
        }
    }
    if (!self)
        co_return;
    if (self->router_)
        self->router_->go(u"/login"_s);
    emit self->signedOut();
}

QWidget* createWebSettingsDashboard(WebWorkspaceController& controller, SettingsDashboardServices* services,
                                    platform::router::Router* router, WebSettingsDashboard::PageSlot pages)
{
    return new WebSettingsDashboard(controller, services, router, std::move(pages));
}

void WebSettingsDashboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(QRect(0, 0, kMenuWidth, height()), AppColors::surface(theme));
    painter.fillRect(QRect(kMenuWidth, 0, width() - kMenuWidth, height()),
                     theme.isDark() ? kDarkPageBackground : kLightPageBackground);
    painter.fillRect(QRect(kMenuWidth - 1, 0, 1, height()), AppColors::border(theme));
}

void WebSettingsDashboard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && title_)
        applyTheme();
}

void WebSettingsDashboard::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    // Through the label's own style sheet: the application's style sheet re-polishes every widget when the
    // theme changes, which would put back a palette colour set on the label.
    auto colour = [](QWidget* widget, const QColor& color) {
        widget->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexRgb)));
    };
    colour(title_, AppColors::textPrimary(theme));
    colour(subtitle_, AppColors::textSecondary(theme));
    for (QLabel* caption : captions_)
        colour(caption, kCaptionGrey);
}

} // namespace zv
