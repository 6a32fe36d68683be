#include "features/room_list_controls/chat_room_sort_button.h"

#include "core/matrix/providers/room_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list_controls/chat_room_sort_menu.h"
#include "features/room_list_controls/chat_room_sort_panel.h"
#include "features/room_list_controls/room_list_controls_look.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSortButtonSide = 34;
constexpr double kDot = 6.5;
constexpr int kBannerMarginH = 12;
constexpr int kBannerMarginV = 4;
constexpr int kStripHeight = 36;

} // namespace

// --- ChatRoomSortButton --------------------------------------------------------------------------------

ChatRoomSortButton::ChatRoomSortButton(platform::state::ProviderContainer& providers, QWidget* parent)
    : QAbstractButton(parent)
    , providers_(providers)
{
    setObjectName(u"chat_room_sort_button"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kSortButtonSide, kSortButtonSide);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (popover_)
            return;
        popover_ = ChatRoomSortMenu::showPopover(providers_, this, this);
    });
    providers_.listen(chatRoomSortOptionsProvider, this, [this] { refresh(); });
    refresh();
}

QSize ChatRoomSortButton::sizeHint() const
{
    return {kSortButtonSide, kSortButtonSide};
}

void ChatRoomSortButton::refresh()
{
    const ChatRoomSortOptions options = providers_.read(chatRoomSortOptionsProvider).value();
    marked_ = !options.isDefault();
    setToolTip(u"Sắp xếp hội thoại: "_s + lookOf(options.mode).label);
    setAccessibleName(toolTip());
    update();
}

void ChatRoomSortButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    if (marked_) {
        painter.setBrush(room_list_look::accentTint(theme, 0.12, 0.22));
        painter.drawRoundedRect(box, 9, 9);
    } else if (underMouse() || hasFocus() || isDown()) {
        painter.setBrush(withAlpha(AppColors::textSecondary(theme), 0.10));
        painter.drawRoundedRect(box, 9, 9);
    }
    drawIconGlyph(painter, box, room_list_look::kSwapVertGlyph, marked_ ? primary : AppColors::textSecondary(theme), 20);
    if (marked_) {
        painter.setPen(QPen(AppColors::surface(theme), 1.2));
        painter.setBrush(primary);
        painter.drawEllipse(QPointF(box.right() - 3, box.top() + 3), kDot / 2, kDot / 2);
    }
}

// --- ActiveChatSortBanner ------------------------------------------------------------------------------

ActiveChatSortBanner::ActiveChatSortBanner(platform::state::ProviderContainer& providers,
    std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , onTap_(std::move(onTap))
    , reset_(new SortTextButton(u"Mặc định"_s, this))
{
    setObjectName(u"active_chat_sort_banner"_s);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kStripHeight + 2 * kBannerMarginV);
    reset_->setObjectName(u"active_chat_sort_reset_button"_s);
    connect(reset_, &QAbstractButton::clicked, this,
        [this] { providers_.read(chatRoomSortOptionsProvider).resetToDefault(); });
    providers_.listen(chatRoomSortOptionsProvider, this, [this] { refresh(); });
    refresh();
}

QSize ActiveChatSortBanner::sizeHint() const
{
    return {360, kStripHeight + 2 * kBannerMarginV};
}

QSize ActiveChatSortBanner::minimumSizeHint() const
{
    return {120, kStripHeight + 2 * kBannerMarginV};
}

void ActiveChatSortBanner::refresh()
{
    const ChatRoomSortOptions options = providers_.read(chatRoomSortOptionsProvider).value();
    active_ = options.mode != ChatRoomSortMode::latestActivity || options.deprioritizeMuted;
    text_ = u"Sắp xếp: "_s + options.activeBannerLabel();
    setAccessibleName(text_);
    // A banner not placed yet is shown by the layout it goes into, unless it was hidden here.
    if (parentWidget() || !active_)
        setVisible(active_);
    update();
}

QRectF ActiveChatSortBanner::stripRect() const
{
    return QRectF(rect()).adjusted(kBannerMarginH, kBannerMarginV, -kBannerMarginH, -kBannerMarginV);
}

void ActiveChatSortBanner::resizeEvent(QResizeEvent*)
{
    const QRectF strip = stripRect();
    const QSize size = reset_->sizeHint();
    reset_->setGeometry(int(strip.right()) - 4 - size.width(), int(strip.center().y() - size.height() / 2.0),
        size.width(), size.height());
}

void ActiveChatSortBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QRectF strip = stripRect();
    painter.setPen(QPen(room_list_look::accentTint(theme, 0.22, 0.34), 1));
    painter.setBrush(room_list_look::accentTint(theme, 0.08, 0.16));
    painter.drawRoundedRect(strip.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    drawIconGlyph(painter, QRectF(strip.left() + 8, strip.top(), 22, strip.height()), room_list_look::kSwapVertGlyph, primary, 17);
    const QFont font = WidgetTheme::font(QFont::DemiBold, 12.5);
    painter.setFont(font);
    painter.setPen(primary);
    const double left = strip.left() + 36;
    const double width = reset_->x() - 8 - left;
    painter.drawText(QRectF(left, strip.top(), width, strip.height()), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(font).elidedText(text_, Qt::ElideRight, width));
}

void ActiveChatSortBanner::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton && stripRect().contains(event->position()));
}

void ActiveChatSortBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !stripRect().contains(event->position()))
        return;
    if (onTap_)
        onTap_();
    else
        ChatRoomSortMenu::showBottomSheet(providers_, this);
}

} // namespace zv
