#include "features/chat_room/message_actions/message_context_menu.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "shared/widgets/tooltip_delay.h"
#include "shared/widgets/widget_theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qreal kMargin = 6;
constexpr qreal kReactionRow = 38;
constexpr qreal kAiRow = 34;
constexpr qreal kFooter = 38;
constexpr qreal kDivider = 3;
constexpr qreal kRow = MessageActionCatalogue::kRowEstimate;
constexpr int kFadeMs = 110;
constexpr char16_t kMenuAddGlyph = 0xe148;
constexpr char16_t kMenuSparklesGlyph = 0xe65f;
constexpr int kMenuDangerRgb = 0xEF4444;
constexpr int kMenuAmberRgb = 0xF59E0B;

// The transparent barrier over the window: a click on it closes the menu; it follows the window's size.
class Barrier : public QWidget
{
public:
    explicit Barrier(QWidget* window)
        : QWidget(window)
    {
        setObjectName(u"message_context_menu_barrier"_s);
        setAccessibleName(u"Đóng thao tác tin nhắn"_s);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    std::function<void()> onDismiss;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (onDismiss)
            onDismiss();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && onDismiss) {
            onDismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize && onDismiss)
            onDismiss();
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

MessageContextMenu* MessageContextMenu::open(QWidget* overlay, QPoint at, ContextMenuContent content, Handler handler)
{
    QWidget* window = overlay->window();
    auto* barrier = new Barrier(window);
    auto* menu = new MessageContextMenu(barrier, std::move(content), std::move(handler));
    barrier->onDismiss = [menu] { menu->dismiss(); };
    const QPoint inWindow = overlay->mapTo(window, at);
    QRect place = MessageActionCatalogue::placeContextMenu(window->size(), inWindow, menu->content_.listRowCount());
    // The drawn content is within a few pixels of the estimate; it keeps the estimate's top and stays inside.
    place.setHeight(std::min(menu->contentHeight(), std::max(window->height() - 16, 120)));
    if (place.bottom() > window->height() - 8)
        place.moveTop(std::max(8, window->height() - 8 - place.height()));
    menu->setGeometry(place);
    barrier->show();
    barrier->raise();
    barrier->setFocus();
    menu->show();
    auto* fade = new QVariantAnimation(menu);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kFadeMs);
    connect(fade, &QVariantAnimation::valueChanged, menu, [menu](const QVariant& value) {
        menu->opacity_ = value.toDouble();
        menu->update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return menu;
}

MessageContextMenu::MessageContextMenu(QWidget* barrier, ContextMenuContent content, Handler handler)
    : QWidget(barrier)
    , barrier_(barrier)
    , content_(std::move(content))
    , handler_(std::move(handler))
{
    setObjectName(u"message_context_menu"_s);
    setMouseTracking(true);
    // The footer's icons name themselves after a short rest of the pointer.
    setToolTipDelay(this, kToolTipDelayMs);
    layoutItems();
}

void MessageContextMenu::layoutItems()
{
    const qreal width = MessageActionCatalogue::kMenuWidth;
    const qreal inner = width - 2 * 8;
    qreal y = kMargin;
    // The reaction row: six emojis and the plus, spread evenly.
    const QStringList& emojis = ReactionChips::contextMenuReactions();
    const qreal cell = inner / (emojis.size() + 1);
    for (int i = 0; i < emojis.size(); ++i) {
        const MessageMenuEntry entry = MessageMenuEntry::of(MessageActionId::react, emojis[i]);
        items_.push_back({ItemKind::reaction, entry, emojis[i], QRectF(8 + i * cell, y, cell, kReactionRow)});
    }
    items_.push_back({ItemKind::moreReactions, MessageMenuEntry::of(MessageActionId::moreReactions, u"Thêm cảm xúc"_s),
        {}, QRectF(8 + emojis.size() * cell, y, cell, kReactionRow)});
    y += kReactionRow;
    const auto divider = [&] {
        dividers_.push_back(y + kDivider / 2);
        y += kDivider;
    };
    const auto rows = [&](const std::vector<MessageMenuEntry>& group) {
        for (const MessageMenuEntry& entry : group) {
            items_.push_back({ItemKind::row, entry, {}, QRectF(4, y, width - 8, kRow)});
            y += kRow;
        }
    };
    divider();
    rows(content_.group1);
    divider();
    rows(content_.group2);
    divider();
    aiRow_ = QRectF(8, y, inner, kAiRow);
    if (!content_.ai.empty()) {
        const qreal pillsLeft = 8 + 24;
        const qreal pill = (inner - 24 - 4 * qreal(content_.ai.size() - 1)) / qreal(content_.ai.size());
        for (size_t i = 0; i < content_.ai.size(); ++i)
            items_.push_back({ItemKind::aiPill, content_.ai[i], {},
                QRectF(pillsLeft + qreal(i) * (pill + 4), y + 5, pill, kAiRow - 10)});
    }
    y += kAiRow;
    divider();
    rows(content_.group3);
    divider();
    if (!content_.footer.empty()) {
        const qreal slot = inner / qreal(content_.footer.size());
        for (size_t i = 0; i < content_.footer.size(); ++i)
            items_.push_back({ItemKind::footer, content_.footer[i], {}, QRectF(8 + qreal(i) * slot, y, slot, kFooter)});
    }
    y += kFooter + kMargin;
    contentHeight_ = y;
}

const MessageContextMenu::Item* MessageContextMenu::itemOf(MessageActionId id, const QString& emoji) const
{
    for (const Item& item : items_) {
        if (item.entry.id == id && (emoji.isEmpty() || item.emoji == emoji))
            return &item;
    }
    return nullptr;
}

const MessageContextMenu::Item* MessageContextMenu::itemAt(QPointF point) const
{
    const QPointF at = point + QPointF(0, scroll_);
    for (const Item& item : items_) {
        if (item.rect.contains(at))
            return &item;
    }
    return nullptr;
}

void MessageContextMenu::dismiss()
{
    if (closing_)
        return;
    closing_ = true;
    if (barrier_)
        barrier_->close();
}

void MessageContextMenu::activate(const Item& item)
{
    if (closing_ || !item.entry.enabled)
        return;
    const MessageActionId id = item.entry.id;
    const QString emoji = item.emoji;
    Handler handler = handler_;
    dismiss();
    if (handler)
        handler(id, emoji);
}

bool MessageContextMenu::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Item* item = itemAt(help->pos());
        if (item && (item->kind == ItemKind::footer || item->kind == ItemKind::moreReactions))
            QToolTip::showText(help->globalPos(), item->entry.label, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void MessageContextMenu::mousePressEvent(QMouseEvent* event)
{
    // A press on the menu stays with it: the barrier underneath would close it.
    event->accept();
}

void MessageContextMenu::mouseMoveEvent(QMouseEvent* event)
{
    const Item* item = itemAt(event->position());
    const int index = item ? int(item - items_.data()) : -1;
    if (index != hovered_) {
        hovered_ = index;
        setCursor(item && item->entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void MessageContextMenu::leaveEvent(QEvent*)
{
    hovered_ = -1;
    update();
}

void MessageContextMenu::wheelEvent(QWheelEvent* event)
{
    const qreal maximum = std::max<qreal>(0, contentHeight_ - height());
    scroll_ = std::clamp<qreal>(scroll_ - event->angleDelta().y() / 2.0, 0, maximum);
    update();
}

void MessageContextMenu::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const Item* item = itemAt(event->position()))
        activate(*item);
}

void MessageContextMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = dark ? QColor(0x94A3B8) : QColor(0x64748B);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor danger(kMenuDangerRgb);
    const QColor disabled = dark ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 70);
    const QColor hover = dark ? QColor(255, 255, 255, 16) : QColor(0, 0, 0, 10);

    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(panel, 12, 12);
    painter.setPen(QPen(dark ? QColor(0x334155) : QColor(0xE2E8F0), 1));
    painter.setBrush(dark ? QColor(0x1E293B) : QColor(Qt::white));
    painter.drawPath(outline);
    painter.setClipPath(outline);
    painter.translate(0, -scroll_);

    painter.setPen(QPen(dark ? QColor(255, 255, 255, 24) : QColor(0xF1F5F9), 1));
    for (qreal y : dividers_)
        painter.drawLine(QPointF(8, y), QPointF(width() - 8, y));

    // The AI row's sparkles.
    if (!content_.ai.empty())
        drawIconGlyph(painter, QRectF(aiRow_.left(), aiRow_.top(), 20, aiRow_.height()), kMenuSparklesGlyph,
            QColor(0x8B5CF6), 16);

    const QFont rowFont = WidgetTheme::font(500, 12.5);
    const QFont pillFont = WidgetTheme::font(600, 11.5);
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const bool hovered = int(i) == hovered_ && item.entry.enabled;
        switch (item.kind) {
        case ItemKind::reaction: {
            if (hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(hover);
                painter.drawEllipse(QRectF(0, 0, 30, 30).translated(item.rect.center() - QPointF(15, 15)));
            }
            if (ReactionChips::isHeart(item.emoji)) {
                ReactionChips::paintHeart(painter, item.rect, 18);
                break;
            }
            // From the kept emoji pictures: colour emoji are costly to scale at each paint of the fade.
            painter.setPen(text);
            ReactionChips::drawEmoji(painter, item.rect, item.emoji, 18);
            break;
        }
        case ItemKind::moreReactions: {
            const QRectF circle = QRectF(0, 0, 26, 26).translated(item.rect.center() - QPointF(13, 13));
            painter.setPen(Qt::NoPen);
            painter.setBrush(hovered ? hover : (dark ? QColor(255, 255, 255, 10) : QColor(0xF1F5F9)));
            painter.drawEllipse(circle);
            drawIconGlyph(painter, circle, kMenuAddGlyph, muted, 18);
            break;
        }
        case ItemKind::row: {
            if (hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(hover);
                painter.drawRoundedRect(item.rect, 6, 6);
            }
            QColor color = item.entry.danger ? danger : text;
            QColor iconColor = item.entry.danger ? danger : (item.entry.active ? QColor(kMenuAmberRgb) : muted);
            if (!item.entry.enabled)
                color = iconColor = disabled;
            drawIconGlyph(painter, QRectF(item.rect.left() + 8, item.rect.top(), 16, item.rect.height()),
                item.entry.glyph, iconColor, 16);
            painter.setFont(rowFont);
            painter.setPen(color);
            painter.drawText(item.rect.adjusted(34, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                item.entry.label);
            break;
        }
        case ItemKind::aiPill: {
            QColor fill = primary;
            fill.setAlphaF(hovered ? 0.22 : 0.12);
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.entry.enabled ? fill : (dark ? QColor(255, 255, 255, 10) : QColor(0xF1F5F9)));
            painter.drawRoundedRect(item.rect, item.rect.height() / 2, item.rect.height() / 2);
            painter.setFont(pillFont);
            painter.setPen(item.entry.enabled ? (dark ? QColor(0xC7D2FE) : primary) : disabled);
            painter.drawText(item.rect, Qt::AlignCenter | Qt::TextSingleLine, item.entry.label);
            break;
        }
        case ItemKind::footer: {
            if (hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(hover);
                painter.drawRoundedRect(item.rect.adjusted(4, 4, -4, -4), 8, 8);
            }
            QColor color = item.entry.active ? QColor(kMenuAmberRgb) : muted;
            if (!item.entry.enabled)
                color = disabled;
            drawIconGlyph(painter, item.rect, item.entry.glyph, color, 18);
            break;
        }
        }
    }
}

} // namespace zv
