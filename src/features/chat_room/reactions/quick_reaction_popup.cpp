#include "features/chat_room/reactions/quick_reaction_popup.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kCell = 40;
constexpr int kPadding = 10;
constexpr int kHeight = 56;
constexpr char16_t kAddGlyph = 0xe145;

} // namespace

QuickReactionPopup* QuickReactionPopup::open(QWidget* context, std::function<void(const QString&)> onEmoji,
    std::function<void()> onAdd)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto* popup = new QuickReactionPopup(window, std::move(onEmoji), std::move(onAdd));
    popup->setGeometry(window->rect());
    popup->show();
    popup->raise();
    popup->setFocus();
    return popup;
}

QuickReactionPopup::QuickReactionPopup(QWidget* window, std::function<void(const QString&)> onEmoji,
    std::function<void()> onAdd)
    : QWidget(window)
    , onEmoji_(std::move(onEmoji))
    , onAdd_(std::move(onAdd))
{
    setObjectName(u"quick_reaction_popup"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
}

bool QuickReactionPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QRect QuickReactionPopup::pillRect() const
{
    const int count = int(ReactionChips::quickReactions().size()) + 1;
    const int width = count * kCell + 2 * kPadding;
    return QRect((this->width() - width) / 2, (height() - kHeight) / 2, width, kHeight);
}

std::vector<QRect> QuickReactionPopup::targets() const
{
    std::vector<QRect> cells;
    const QRect pill = pillRect();
    const int count = int(ReactionChips::quickReactions().size()) + 1;
    for (int i = 0; i < count; ++i)
        cells.push_back(QRect(pill.left() + kPadding + i * kCell, pill.top() + (kHeight - kCell) / 2, kCell, kCell));
    return cells;
}

void QuickReactionPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    const QRectF pill = QRectF(pillRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow, then the pill.
    painter.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawRoundedRect(pill.adjusted(-i, -i + 2, i, i + 2), 30 + i, 30 + i);
    }
    QColor ring = AppColors::primaryOf(theme);
    ring.setAlphaF(0.3);
    painter.setPen(QPen(ring, 1));
    painter.setBrush(dark ? QColor(0x1E293B) : QColor(Qt::white));
    painter.drawRoundedRect(pill, 30, 30);

    const std::vector<QRect> cells = targets();
    const QStringList& emojis = ReactionChips::quickReactions();
    const QFont font = ReactionChips::emojiFont(26);
    for (int i = 0; i < emojis.size(); ++i) {
        if (ReactionChips::isHeart(emojis[i])) {
            ReactionChips::paintHeart(painter, cells[size_t(i)], 28);
            continue;
        }
        painter.setFont(font);
        painter.setPen(AppColors::textPrimary(theme));
        painter.drawText(cells[size_t(i)], Qt::AlignCenter, emojis[i]);
    }
    const QRectF add = QRectF(cells.back()).adjusted(5, 5, -5, -5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12));
    painter.drawEllipse(add);
    drawIconGlyph(painter, add, kAddGlyph, AppColors::textSecondary(theme), 20);
}

void QuickReactionPopup::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const std::vector<QRect> cells = targets();
    const QStringList& emojis = ReactionChips::quickReactions();
    std::function<void()> action;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i].contains(at))
            continue;
        if (i < size_t(emojis.size())) {
            const QString emoji = emojis[qsizetype(i)];
            action = [onEmoji = onEmoji_, emoji] {
                if (onEmoji)
                    onEmoji(emoji);
            };
        } else {
            action = onAdd_;
        }
        break;
    }
    if (!action && pillRect().contains(at))
        return;
    // The popup closes first; its choice runs after.
    close();
    if (action)
        QTimer::singleShot(0, action);
}

void QuickReactionPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv
