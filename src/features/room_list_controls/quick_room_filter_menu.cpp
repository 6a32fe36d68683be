#include "features/room_list_controls/quick_room_filter_menu.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list_controls/room_list_controls_look.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kEntryHeight = 48;
constexpr int kMenuWidth = 288;
constexpr int kMenuInset = 6;
constexpr int kMenuButtonSide = 40;

char16_t filterIcon(QuickRoomFilter filter)
{
    switch (filter) {
    case QuickRoomFilter::all:
        return 0xe0bf; // forum
    case QuickRoomFilter::unread:
        return 0xf189; // mark_chat_unread
    case QuickRoomFilter::direct:
        return 0xe7fd; // person
    case QuickRoomFilter::groups:
        return 0xf233; // groups
    case QuickRoomFilter::pinned:
        return 0xf10d; // push_pin
    case QuickRoomFilter::invites:
        return 0xe158; // mail
    }
    return 0xe0bf;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(9);
    line->setFrameShape(QFrame::NoFrame);
    line->setObjectName(u"quick_room_filter_menu_divider"_s);
    return line;
}

} // namespace

QuickRoomFilterMenuEntry::QuickRoomFilterMenuEntry(char16_t icon, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kEntryHeight);
}

QSize QuickRoomFilterMenuEntry::sizeHint() const
{
    return {kMenuWidth - 2 * kMenuInset, kEntryHeight};
}

void QuickRoomFilterMenuEntry::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isEnabled())
            click();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void QuickRoomFilterMenuEntry::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    if (isEnabled() && (underMouse() || hasFocus() || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(AppColors::textSecondary(theme), isDown() ? 0.14 : 0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
    }
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QColor iconColor = emphasised_ || accentIcon_ ? primary : AppColors::textSecondary(theme);
    drawIconGlyph(painter, QRectF(10, 0, 24, height()), icon_, iconColor, 22);

    double trailingRoom = 12;
    if (trailing_ != Trailing::none) {
        const QRectF mark(width() - 36, 0, 24, height());
        drawIconGlyph(painter, mark, trailing_ == Trailing::check ? room_list_look::kCheckGlyph : room_list_look::kChevronRightGlyph,
            trailing_ == Trailing::check ? primary : AppColors::textSecondary(theme), 20);
        trailingRoom = 44;
    }
    const double left = 46;
    const double textWidth = width() - left - trailingRoom;
    const QFont titleFont = WidgetTheme::font(QFont::Medium, 14);
    painter.setFont(titleFont);
    painter.setPen(text);
    if (subtitle_.isEmpty()) {
        painter.drawText(QRectF(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(titleFont).elidedText(this->text(), Qt::ElideRight, textWidth));
        return;
    }
    painter.drawText(QRectF(left, 5, textWidth, 21), Qt::AlignBottom | Qt::AlignLeft,
        QFontMetricsF(titleFont).elidedText(this->text(), Qt::ElideRight, textWidth));
    const QFont smallFont = WidgetTheme::font(emphasised_ ? QFont::DemiBold : QFont::Normal, 11.5);
    painter.setFont(smallFont);
    painter.setPen(emphasised_ ? primary : room_list_look::hintText(theme));
    painter.drawText(QRectF(left, 26, textWidth, 17), Qt::AlignTop | Qt::AlignLeft,
        QFontMetricsF(smallFont).elidedText(subtitle_, Qt::ElideRight, textWidth));
}

QuickRoomFilterMenuPopup::QuickRoomFilterMenuPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(u"quick_room_filter_menu"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
}

QuickRoomFilterMenuEntry* QuickRoomFilterMenuPopup::filterEntry(QuickRoomFilter filter) const
{
    for (QuickRoomFilterMenuEntry* entry : filterEntries_) {
        if (entry->objectName() == u"quick_room_filter_menu_"_s + toString(filter))
            return entry;
    }
    return nullptr;
}

void QuickRoomFilterMenuPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    // A soft shadow under the card, then the card.
    for (int i = 4; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, theme.isDark() ? 22 : 10));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4 - i, 5 - i, i - 4, i - 3), 12 + i, 12 + i);
    }
    const QRectF card = QRectF(rect()).adjusted(4, 3, -4, -5);
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(card, 12, 12);
    painter.setPen(QPen(AppColors::border(theme), 1));
    for (const QObject* child : children()) {
        const auto* line = qobject_cast<const QFrame*>(child);
        if (line && line->objectName() == u"quick_room_filter_menu_divider"_s) {
            const double y = line->geometry().center().y() + 0.5;
            painter.drawLine(QPointF(card.left() + 8, y), QPointF(card.right() - 8, y));
        }
    }
}

void QuickRoomFilterMenuPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit closed();
}

QuickRoomFilterMenu::QuickRoomFilterMenu(QuickRoomFilter filter, QuickRoomFilterCounts counts,
    std::optional<ChatRoomSortOptions> sortOptions, Callbacks callbacks, QWidget* parent)
    : QAbstractButton(parent)
    , filter_(filter)
    , counts_(counts)
    , sortOptions_(sortOptions)
    , callbacks_(std::move(callbacks))
{
    setObjectName(u"quick_room_filter_menu_button"_s);
    setToolTip(u"Lọc & sắp xếp cuộc trò chuyện"_s);
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kMenuButtonSide, kMenuButtonSide);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

void QuickRoomFilterMenu::setFilter(QuickRoomFilter filter)
{
    filter_ = filter;
    update();
}

void QuickRoomFilterMenu::setCounts(const QuickRoomFilterCounts& counts)
{
    counts_ = counts;
}

void QuickRoomFilterMenu::setSortOptions(std::optional<ChatRoomSortOptions> options)
{
    sortOptions_ = options;
    update();
}

bool QuickRoomFilterMenu::hasBadge() const
{
    return filter_ != QuickRoomFilter::all || (sortOptions_ && !sortOptions_->isDefault());
}

QSize QuickRoomFilterMenu::sizeHint() const
{
    return {kMenuButtonSide, kMenuButtonSide};
}

void QuickRoomFilterMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    if (underMouse() || hasFocus() || isDown() || popup_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(room_list_look::accentTint(theme, 0.08, 0.14));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    drawIconGlyph(painter, QRectF(rect()), room_list_look::kMoreVertGlyph, AppColors::textPrimary(theme), 24);
    if (hasBadge()) {
        painter.setPen(QPen(AppColors::appBar(theme), 1.5));
        painter.setBrush(AppColors::primaryOf(theme));
        painter.drawEllipse(QPointF(width() / 2.0 + 7, 11), 4, 4);
    }
}

QuickRoomFilterMenuPopup* QuickRoomFilterMenu::openMenu()
{
    if (popup_)
        return popup_;
    popup_ = new QuickRoomFilterMenuPopup(this);
    connect(popup_, &QuickRoomFilterMenuPopup::closed, this, [this] { update(); });
    fill(*popup_);
    place(*popup_);
    popup_->show();
    if (!popup_->filterEntries().isEmpty())
        popup_->filterEntries().constFirst()->setFocus(Qt::PopupFocusReason);
    update();
    return popup_;
}

void QuickRoomFilterMenu::fill(QuickRoomFilterMenuPopup& popup)
{
    auto* column = new QVBoxLayout(&popup);
    column->setContentsMargins(4 + kMenuInset, 3 + kMenuInset, 4 + kMenuInset, 5 + kMenuInset);
    column->setSpacing(0);
    for (const QuickRoomFilter value : offeredQuickRoomFilters(filter_, counts_)) {
        const std::optional<int> count = quickRoomFilterChipCount(value, counts_);
        auto* entry = new QuickRoomFilterMenuEntry(filterIcon(value), labelWithRoomCount(fixedLabel(value), count), &popup);
        entry->setObjectName(u"quick_room_filter_menu_"_s + toString(value));
        entry->setTrailing(value == filter_ ? QuickRoomFilterMenuEntry::Trailing::check
                                            : QuickRoomFilterMenuEntry::Trailing::none);
        connect(entry, &QAbstractButton::clicked, this, [this, value] {
            choose([this, value] {
                if (callbacks_.onFilterChanged)
                    callbacks_.onFilterChanged(value);
            });
        });
        column->addWidget(entry);
        popup.filterEntries_.append(entry);
    }

    column->addWidget(divider(&popup));
    const ChatRoomSortOptions options = sortOptions_.value_or(ChatRoomSortOptions::defaults());
    popup.sortEntry_ = new QuickRoomFilterMenuEntry(room_list_look::kSwapVertGlyph, u"Sắp xếp hội thoại"_s, &popup);
    popup.sortEntry_->setObjectName(u"quick_room_open_sort_item"_s);
    popup.sortEntry_->setSubtitle(options.activeBannerLabel());
    popup.sortEntry_->setEmphasised(!options.isDefault());
    popup.sortEntry_->setTrailing(QuickRoomFilterMenuEntry::Trailing::chevron);
    connect(popup.sortEntry_, &QAbstractButton::clicked, this, [this] {
        choose([this] {
            if (callbacks_.onOpenSort)
                callbacks_.onOpenSort();
        });
    });
    column->addWidget(popup.sortEntry_);

    column->addWidget(divider(&popup));
    const QString markAll = u"Đánh dấu tất cả đã đọc"_s;
    popup.markAllEntry_ = new QuickRoomFilterMenuEntry(room_list_look::kDoneAllGlyph,
        counts_.unread > 0 ? labelWithRoomCount(markAll, counts_.unread) : markAll, &popup);
    popup.markAllEntry_->setObjectName(u"quick_room_mark_all_read_item"_s);
    popup.markAllEntry_->setEnabled(counts_.unread >= 1);
    popup.markAllEntry_->setAccentIcon(counts_.unread >= 1);
    connect(popup.markAllEntry_, &QAbstractButton::clicked, this, [this] {
        choose([this] {
            if (callbacks_.onMarkAllRead)
                callbacks_.onMarkAllRead();
        });
    });
    column->addWidget(popup.markAllEntry_);
}

void QuickRoomFilterMenu::place(QuickRoomFilterMenuPopup& popup)
{
    popup.adjustSize();
    const QSize size(kMenuWidth + 8, popup.sizeHint().height());
    // Under the button, its right edge on the button's, kept on the screen.
    QPoint topLeft = mapToGlobal(QPoint(width() - size.width() + 4, height() + 2));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        if (topLeft.y() + size.height() > area.bottom())
            topLeft.setY(std::max(area.top(), mapToGlobal(QPoint(0, 0)).y() - size.height() - 2));
    }
    popup.setGeometry(QRect(topLeft, size));
}

void QuickRoomFilterMenu::choose(std::function<void()> action)
{
    if (popup_)
        popup_->close();
    // After the popup is gone: the action may rebuild or remove this button's page.
    QTimer::singleShot(0, this, std::move(action));
}

} // namespace zv
