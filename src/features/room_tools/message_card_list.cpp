#include "features/room_tools/message_card_list.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/wrapped_lines.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSide = 16;     // between the list's edges and a card
constexpr int kGap = 10;      // between two cards
constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kTopRow = 36;   // avatar, name and time
constexpr int kSpacing = 8;
constexpr int kFooter = 20;
constexpr int kAvatar = 28;
constexpr int kAction = 32;
constexpr int kMaxBodyLines = 4;
constexpr int kNoteHeight = 36;

QFont nameFont() { return WidgetTheme::font(QFont::Bold, 14); }
QFont timeFont() { return WidgetTheme::font(QFont::Normal, 12); }
QFont bodyFont() { return WidgetTheme::font(QFont::Normal, 14); }
QFont footerFont() { return WidgetTheme::font(QFont::DemiBold, 13); }

QStringList bodyLines(const QString& body, int width)
{
    return wrappedLines(body, bodyFont(), width, kMaxBodyLines);
}

int bodyWidth(const QRect& item)
{
    return std::max(40, item.width() - 2 * kSide - 2 * kPadX);
}

QRect cardRect(const QRect& item)
{
    return item.adjusted(kSide, kGap / 2, -kSide, -kGap / 2);
}

} // namespace

void MessageCardModel::setRows(std::vector<MessageCardRow> rows, QString note)
{
    beginResetModel();
    rows_ = std::move(rows);
    note_ = std::move(note);
    endResetModel();
}

int MessageCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size()) + (note_.isEmpty() ? 0 : 1);
}

QVariant MessageCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (isNote(index))
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(note_) : QVariant();
    const MessageCardRow& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.body;
    if (role == Qt::UserRole)
        return row.eventId;
    if (role == Qt::AccessibleTextRole)
        return QStringList{row.senderName, row.timeText, row.body, row.footer}.join(u", "_s);
    return {};
}

MessageCardDelegate::MessageCardDelegate(const MessageCardModel& model, ListAvatarPainter& avatars)
    : model_(model)
    , avatars_(avatars)
{
}

QSize MessageCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QRect item(0, 0, list_ ? list_->viewport()->width() : 400, 0);
    if (model_.isNote(index))
        return QSize(item.width(), kNoteHeight);
    const MessageCardRow& row = model_.rows()[static_cast<size_t>(index.row())];
    const int lines = static_cast<int>(bodyLines(row.body, bodyWidth(item)).size());
    const int body = std::max(1, lines) * QFontMetrics(bodyFont()).lineSpacing();
    return QSize(item.width(), kGap + 2 * kPadY + kTopRow + kSpacing + body + kSpacing + kFooter);
}

QRect MessageCardDelegate::actionRect(const QRect& item)
{
    const QRect card = cardRect(item);
    return QRect(card.right() - kPadX - kAction + 4, card.top() + kPadY - 2, kAction, kAction);
}

void MessageCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppThemeData theme = WidgetTheme::of(list_);
    if (model_.isNote(index)) {
        painter->save();
        painter->setFont(WidgetTheme::font(QFont::Normal, 12));
        painter->setPen(AppColors::textSecondary(theme));
        painter->drawText(option.rect.adjusted(kSide, 0, -kSide, 0), Qt::AlignCenter, model_.note());
        painter->restore();
        return;
    }
    const MessageCardRow& row = model_.rows()[static_cast<size_t>(index.row())];
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QRect card = cardRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->setPen(QPen(hovered ? primary : AppColors::border(theme), 1));
    painter->setBrush(AppColors::surface(theme));
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const int left = card.left() + kPadX;
    const int top = card.top() + kPadY;
    const QRectF avatar(left, top + (kTopRow - kAvatar) / 2.0, kAvatar, kAvatar);
    avatars_.paint(*painter, avatar, row.avatarUrl, row.senderName, theme, list_->devicePixelRatioF());

    const QRect action = actionRect(option.rect);
    const int namesLeft = left + kAvatar + 10;
    const int namesWidth = action.left() - 6 - namesLeft;
    painter->setFont(nameFont());
    painter->setPen(text);
    painter->drawText(QRect(namesLeft, top, namesWidth, 19), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont()).elidedText(row.senderName, Qt::ElideRight, namesWidth));
    painter->setFont(timeFont());
    painter->setPen(muted);
    painter->drawText(QRect(namesLeft, top + 19, namesWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(timeFont()).elidedText(row.timeText, Qt::ElideRight, namesWidth));
    const int glyph = 20;
    painter->drawPixmap(action.center().x() - glyph / 2 + 1, action.center().y() - glyph / 2 + 1,
                        glyphIcon(row.actionIcon, row.actionColor.value_or(primary), glyph).pixmap(glyph, glyph));

    painter->setFont(bodyFont());
    painter->setPen(text);
    const int lineHeight = QFontMetrics(bodyFont()).lineSpacing();
    int y = top + kTopRow + kSpacing;
    for (const QString& line : bodyLines(row.body, bodyWidth(option.rect))) {
        painter->drawText(QRect(left, y, bodyWidth(option.rect), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }

    const int footerTop = card.bottom() - kPadY - kFooter + 1;
    const int arrow = 16;
    const int arrowLeft = card.right() - kPadX - arrow;
    painter->drawPixmap(arrowLeft, footerTop + (kFooter - arrow) / 2,
                        glyphIcon(u"arrow_forward"_s, primary, arrow).pixmap(arrow, arrow));
    painter->setFont(footerFont());
    painter->setPen(primary);
    painter->drawText(QRect(left, footerTop, arrowLeft - 4 - left, kFooter), Qt::AlignRight | Qt::AlignVCenter,
                      row.footer);
    painter->restore();
}

bool MessageCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid() || model_.isNote(index))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (!cardRect(option.rect).contains(at))
        return false;
    const QString eventId = model_.rows()[static_cast<size_t>(index.row())].eventId;
    if (actionRect(option.rect).contains(at))
        emit actionClicked(eventId);
    else
        emit cardClicked(eventId);
    return true;
}

bool MessageCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && !model_.isNote(index)
        && actionRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), model_.rows()[static_cast<size_t>(index.row())].actionTip.toHtmlEscaped(),
                           view->viewport());
        return true;
    }
    QToolTip::hideText();
    return event->type() == QEvent::ToolTip;
}

QListView* createMessageCardList(MessageCardModel& model, ListAvatarPainter& avatars, MessageCardDelegate** delegate,
                                 QWidget* parent)
{
    auto* painter = new MessageCardDelegate(model, avatars);
    auto* view = createPaintedList(model, painter, avatars, parent);
    painter->list_ = view;
    view->setResizeMode(QListView::Adjust);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setCursor(Qt::PointingHandCursor);
    if (delegate)
        *delegate = painter;
    return view;
}

} // namespace zv
