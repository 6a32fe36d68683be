#include "features/room_list_controls/chat_room_sort_menu.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/room_list_controls/chat_room_sort_panel.h"
#include "shared/widgets/widget_theme.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr double kEdge = 12;
constexpr double kAnchorGap = 6;
constexpr double kAnchorOverhang = 44;
constexpr double kTallestPopover = 520;
constexpr double kShortestPopover = 320;
constexpr double kBottomGap = 16;
constexpr QRectF kMissingAnchor(24, 96, 28, 28);

constexpr int kSheetRadius = 20;
constexpr int kHandleTop = 10;
constexpr QSize kHandle(38, 4);
constexpr int kSheetTopInset = 22;
constexpr int kSheetMaxWidth = 640;
constexpr int kPopoverRadius = 16;
// Room around the popover card for its shadow (elevation 14).
constexpr int kShadow = 14;

// The card that holds the panel: a sheet with rounded top corners and a drag handle, or a popover card with
// rounded corners, a thin border and a shadow in the margin around it.
class MenuCard : public QWidget
{
public:
    MenuCard(ChatRoomSortMenu::Form form, QWidget* parent) : QWidget(parent), form_(form)
    {
        setObjectName(form == ChatRoomSortMenu::Form::bottomSheet ? u"chat_room_sort_sheet"_s
                                                                   : u"chat_room_sort_popover"_s);
        auto* column = new QVBoxLayout(this);
        if (form == ChatRoomSortMenu::Form::bottomSheet)
            column->setContentsMargins(0, kSheetTopInset, 0, 4);
        else
            column->setContentsMargins(kShadow + 1, kShadow + 1, kShadow + 1, kShadow + 1);
    }

    // The visible card inside the widget (the popover's shadow margin left out).
    QRectF cardRect() const
    {
        if (form_ == ChatRoomSortMenu::Form::bottomSheet)
            return QRectF(rect());
        return QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        const QRectF box = cardRect();
        if (form_ == ChatRoomSortMenu::Form::bottomSheet) {
            QPainterPath path;
            path.addRoundedRect(box.adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
            painter.setClipRect(box);
            painter.fillPath(path, AppColors::surface(theme));
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(AppColors::textSecondary(theme), 0.35));
            painter.drawRoundedRect(QRectF(box.center().x() - kHandle.width() / 2.0, kHandleTop, kHandle.width(),
                                        kHandle.height()),
                kHandle.height() / 2.0, kHandle.height() / 2.0);
            return;
        }
        // Layers of a soft shadow, darker near the card and a little lower than it.
        painter.setPen(Qt::NoPen);
        for (int i = kShadow; i >= 1; i -= 2) {
            const double spread = i;
            painter.setBrush(QColor(0, 0, 0, theme.isDark() ? 10 : 6));
            painter.drawRoundedRect(box.adjusted(-spread / 2, -spread / 3, spread / 2, spread), kPopoverRadius + spread / 2,
                kPopoverRadius + spread / 2);
        }
        painter.setPen(QPen(AppColors::border(theme), 1));
        painter.setBrush(AppColors::surface(theme));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kPopoverRadius, kPopoverRadius);
    }

private:
    ChatRoomSortMenu::Form form_;
};

MenuCard* cardOf(QWidget* card)
{
    return static_cast<MenuCard*>(card);
}

} // namespace

ChatRoomSortMenu::PopoverPlacement ChatRoomSortMenu::popoverPlacement(QSizeF overlay, std::optional<QRectF> anchor)
{
    const QRectF box = anchor.value_or(kMissingAnchor);
    PopoverPlacement placement;
    placement.width = kPopoverWidth;
    placement.left = std::max(kEdge,
        std::min(box.right() - kPopoverWidth + kAnchorOverhang, overlay.width() - kPopoverWidth - kEdge));
    placement.top = std::min(box.bottom() + kAnchorGap, std::max(kEdge, overlay.height() - kTallestPopover));
    placement.maxHeight = std::max(kShortestPopover, overlay.height() - placement.top - kBottomGap);
    return placement;
}

ChatRoomSortMenu* ChatRoomSortMenu::showBottomSheet(platform::state::ProviderContainer& providers, QWidget* context)
{
    auto* menu = new ChatRoomSortMenu(providers, Form::bottomSheet, context->window(), nullptr);
    menu->startOpening();
    return menu;
}

ChatRoomSortMenu* ChatRoomSortMenu::showPopover(platform::state::ProviderContainer& providers, QWidget* context,
    QWidget* anchorContext)
{
    auto* menu = new ChatRoomSortMenu(providers, Form::popover, context->window(),
        anchorContext ? anchorContext : context);
    menu->startOpening();
    return menu;
}

ChatRoomSortMenu::ChatRoomSortMenu(platform::state::ProviderContainer& providers, Form form, QWidget* window,
    QWidget* anchor)
    : QWidget(window)
    , form_(form)
    , anchor_(anchor)
{
    setObjectName(form == Form::bottomSheet ? u"chat_room_sort_sheet_overlay"_s : u"chat_room_sort_popover_overlay"_s);
    setFocusPolicy(Qt::StrongFocus);
    if (form == Form::popover)
        setAccessibleName(u"Đóng tùy chọn sắp xếp"_s);
    card_ = new MenuCard(form, this);
    panel_ = new ChatRoomSortPanel(providers, [this] { dismiss(); }, card_);
    card_->layout()->addWidget(panel_);
    card_->installEventFilter(this);
    window->installEventFilter(this);
    place();
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
}

void ChatRoomSortMenu::startOpening()
{
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(form_ == Form::popover ? kOpenMs : kSheetMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    if (form_ == Form::popover) {
        // The card fades in while it grows from 96 % about its top centre; drawn from a picture of itself
        // until it has opened.
        opening_ = card_->grab();
        card_->hide();
    }
    progress_ = 0;
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        if (form_ == Form::bottomSheet)
            place();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1;
        opened_ = true;
        opening_ = {};
        card_->show();
        place();
        update();
    });
    animation_->start();
    place();
}

void ChatRoomSortMenu::place()
{
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    const QSizeF overlay = size();
    if (form_ == Form::bottomSheet) {
        const int width = std::min(this->width(), kSheetMaxWidth);
        const int needed = panel_->contentHeightForWidth(width) + kSheetTopInset + 4;
        const int height = std::min(needed, this->height() - 24);
        const double shown = height * progress_;
        const int top = int(std::round(this->height() - shown + dragOffset_));
        card_->setGeometry((this->width() - width) / 2, top, width, height);
        return;
    }
    std::optional<QRectF> anchorBox;
    if (anchor_ && anchor_->isVisible() && !anchor_->size().isEmpty())
        anchorBox = QRectF(anchor_->mapTo(window, QPoint(0, 0)), QSizeF(anchor_->size()));
    const PopoverPlacement placement = popoverPlacement(overlay, anchorBox);
    const double height = std::min<double>(panel_->contentHeightForWidth(int(placement.width)) + 2, placement.maxHeight);
    card_->setGeometry(QRectF(placement.left - kShadow, placement.top - kShadow, placement.width + 2 * kShadow,
                           height + 2 * kShadow)
                           .toRect());
}

QRect ChatRoomSortMenu::visibleCardRect() const
{
    return cardOf(card_)->cardRect().translated(card_->pos()).toRect();
}

void ChatRoomSortMenu::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    if (animation_)
        animation_->stop();
    hide();
    emit closed();
    deleteLater();
}

bool ChatRoomSortMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == card_ && form_ == Form::bottomSheet)
        dragSheet(event);
    return QWidget::eventFilter(watched, event);
}

void ChatRoomSortMenu::dragSheet(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            dragStartY_ = mouse->globalPosition().y();
            dragOffset_ = 0;
            event->accept();
        }
        break;
    }
    case QEvent::MouseMove:
        if (dragStartY_) {
            dragOffset_ = std::max(0.0, static_cast<QMouseEvent*>(event)->globalPosition().y() - *dragStartY_);
            place();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragStartY_) {
            dragStartY_.reset();
            // Dragged down by more than a quarter of its height: the sheet goes, else it settles back.
            if (dragOffset_ > card_->height() / 4.0) {
                dismiss();
                return;
            }
            dragOffset_ = 0;
            place();
        }
        break;
    default:
        break;
    }
}

void ChatRoomSortMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double barrier = form_ == Form::bottomSheet ? 0.54 : 0.12;
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(barrier * progress_)));
    if (opening_.isNull())
        return;
    // The popover's card while it opens.
    const QRectF target = QRectF(card_->geometry());
    const double scale = 0.96 + 0.04 * progress_;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(progress_);
    painter.translate(target.center().x(), target.top() + kShadow);
    painter.scale(scale, scale);
    painter.translate(-target.width() / 2, -kShadow);
    painter.drawPixmap(QRectF(0, 0, target.width(), target.height()), opening_, QRectF(opening_.rect()));
}

void ChatRoomSortMenu::mousePressEvent(QMouseEvent* event)
{
    // A press on the backdrop (the popover's shadow included) closes; one on the card does not.
    if (!QRectF(visibleCardRect()).contains(event->position()))
        dismiss();
    event->accept();
}

void ChatRoomSortMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv
