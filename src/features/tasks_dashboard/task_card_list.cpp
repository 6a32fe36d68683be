#include "features/tasks_dashboard/task_card_list.h"

#include "core/theme/app_colors.h"
#include "features/chat_cards/task_card_state.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/wrapped_lines.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSideMargin = 16;
constexpr int kRowGap = 6;
constexpr int kPad = 14;
constexpr int kToggle = 32;
constexpr int kIconButton = 32;
constexpr int kActionRow = 32;
constexpr int kDividerGap = 10;

const QString kOpenRoom = u"Vào phòng"_s;

std::optional<QString> shownDescription(const MatrixTask& task)
{
    if (!task.description)
        return std::nullopt;
    QString text = task.description->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

QColor priorityColour(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::high:
        return task_colours::red;
    case TaskPriority::low:
        return task_colours::green;
    case TaskPriority::medium:
        break;
    }
    return task_colours::amber;
}

} // namespace

void TaskCardModel::setTasks(TaskSnapshot tasks, std::vector<int> rows)
{
    beginResetModel();
    tasks_ = std::move(tasks);
    rows_ = std::move(rows);
    endResetModel();
}

int TaskCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TaskCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MatrixTask& task = taskAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return task.title;
    case Qt::UserRole:
        return task.id;
    default:
        return {};
    }
}

TaskCardDelegate::TaskCardDelegate(QListView* view, QWidget* themeSource, std::function<QDateTime()> now)
    : QStyledItemDelegate(view)
    , view_(view)
    , themeSource_(themeSource)
    , now_(std::move(now))
{
    refreshFonts();
    view->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

bool TaskCardDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && view_ && watched == view_->viewport()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = view_->indexAt(at);
        const auto* cards = qobject_cast<const TaskCardModel*>(view_->model());
        const bool overButton = cards && index.isValid()
            && actionAt(view_->visualRect(index), cards->taskAt(index.row()), at).has_value();
        view_->viewport()->setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void TaskCardDelegate::refreshFonts()
{
    Fonts fonts;
    fonts.title = WidgetTheme::font(700, 15);
    fonts.description = WidgetTheme::font(400, 13);
    fonts.meta = WidgetTheme::font(400, 12.5);
    fonts.badge = WidgetTheme::font(600, 11);
    fonts.button = WidgetTheme::font(600, 13);
    fonts.titleHeight = QFontMetrics(fonts.title).height() + 2;
    fonts.descriptionLineSpacing = QFontMetrics(fonts.description).lineSpacing();
    fonts.openRoomWidth = QFontMetrics(fonts.button).horizontalAdvance(kOpenRoom) + 28;
    const QFontMetrics badge(fonts.badge);
    for (const TaskPriority priority : {TaskPriority::low, TaskPriority::medium, TaskPriority::high}) {
        fonts.badgeWidths[static_cast<int>(priority)]
            = badge.horizontalAdvance(TaskCardState::priorityLabel(priority)) + 16;
    }
    if (fonts.description != fonts_.description)
        descriptionAdvances_.clear();
    fonts_ = std::move(fonts);
}

bool TaskCardDelegate::descriptionFitsOneLine(const QString& description, int width) const
{
    if (description.contains(u'\n'))
        return false;
    auto found = descriptionAdvances_.constFind(description);
    if (found == descriptionAdvances_.cend()) {
        if (descriptionAdvances_.size() > 20000)
            descriptionAdvances_.clear();
        const int advance = QFontMetrics(fonts_.description).horizontalAdvance(description);
        found = descriptionAdvances_.insert(description, advance);
    }
    return *found <= width;
}

int TaskCardDelegate::descriptionWidth(const MatrixTask& task, int cardWidth) const
{
    const int badge = fonts_.badgeWidths[static_cast<int>(task.priority)];
    return std::max(40, cardWidth - 2 * kPad - kToggle - 8 - badge - 10);
}

int TaskCardDelegate::cardHeight(const MatrixTask& task, int cardWidth) const
{
    int top = fonts_.titleHeight;
    if (const auto description = shownDescription(task)) {
        const bool oneLine = descriptionFitsOneLine(*description, descriptionWidth(task, cardWidth));
        top += 4 + (oneLine ? 1 : 2) * fonts_.descriptionLineSpacing;
    }
    top = std::max(top, kToggle - 4);
    return kPad + top + kDividerGap + 1 + kDividerGap + kActionRow + 12;
}

TaskCardGeometry TaskCardDelegate::geometry(const QRect& row, const MatrixTask& task) const
{
    TaskCardGeometry g;
    const int width = std::min(row.width(), kMaxWidth);
    const int left = row.left() + (row.width() - width) / 2 + kSideMargin;
    const int cardWidth = std::max(200, width - 2 * kSideMargin);
    g.card = QRect(left, row.top() + kRowGap, cardWidth, cardHeight(task, cardWidth));
    g.toggle = QRect(g.card.left() + kPad - 4, g.card.top() + kPad - 4, kToggle, kToggle);
    const int badgeWidth = fonts_.badgeWidths[static_cast<int>(task.priority)];
    g.badge = QRect(g.card.right() - kPad - badgeWidth + 1, g.card.top() + kPad, badgeWidth, 22);
    const int textLeft = g.toggle.right() + 9;
    g.title = QRect(textLeft, g.card.top() + kPad, std::max(20, g.badge.left() - 10 - textLeft), fonts_.titleHeight);
    int topBottom = g.title.bottom();
    if (const auto description = shownDescription(task)) {
        const int descWidth = descriptionWidth(task, cardWidth);
        const bool oneLine = descriptionFitsOneLine(*description, descWidth);
        g.description = QRect(textLeft, g.title.bottom() + 5, descWidth,
            (oneLine ? 1 : 2) * fonts_.descriptionLineSpacing);
        topBottom = g.description.bottom();
    }
    topBottom = std::max(topBottom, g.toggle.bottom() - 4);
    g.dividerY = topBottom + kDividerGap;
    const int actionTop = g.dividerY + 1 + kDividerGap;
    int right = g.card.right() - kPad + 1;
    if (task.roomId && !task.roomId->isEmpty()) {
        const int openWidth = fonts_.openRoomWidth;
        g.openRoom = QRect(right - openWidth, actionTop + 1, openWidth, kActionRow - 2);
        right = g.openRoom->left() - 6;
    }
    if (task.status != TaskStatus::completed) {
        g.ping = QRect(right - kIconButton, actionTop, kIconButton, kIconButton);
        right = g.ping->left() - 2;
    }
    g.note = QRect(right - kIconButton, actionTop, kIconButton, kIconButton);
    g.meta = QRect(g.card.left() + kPad, actionTop, std::max(0, g.note.left() - 8 - g.card.left() - kPad),
        kActionRow);
    return g;
}

std::optional<TaskCardAction> TaskCardDelegate::actionAt(const QRect& row, const MatrixTask& task,
    const QPoint& point) const
{
    const TaskCardGeometry g = geometry(row, task);
    if (g.toggle.contains(point))
        return TaskCardAction::toggle;
    if (g.note.contains(point))
        return TaskCardAction::note;
    if (g.ping && g.ping->contains(point))
        return TaskCardAction::ping;
    if (g.openRoom && g.openRoom->contains(point))
        return TaskCardAction::openRoom;
    return std::nullopt;
}

QIcon TaskCardDelegate::icon(const QString& ligature, const QColor& colour) const
{
    const QString key = ligature + colour.name(QColor::HexArgb);
    auto found = icons_.constFind(key);
    if (found != icons_.cend())
        return *found;
    if (icons_.size() > 64)
        icons_.clear();
    QIcon made = glyphIcon(ligature, colour, 24);
    icons_.insert(key, made);
    return made;
}

QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskCardModel*>(index.model());
    const int rowWidth = view_ ? view_->viewport()->width() : option.rect.width();
    if (!model)
        return QSize(rowWidth, 0);
    const int width = std::min(rowWidth, kMaxWidth);
    const int cardWidth = std::max(200, width - 2 * kSideMargin);
    int height = cardHeight(model->taskAt(index.row()), cardWidth) + 2 * kRowGap;
    if (index.row() == model->rowCount() - 1)
        height += kBottomSpace;
    return QSize(rowWidth, height);
}

void TaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskCardModel*>(index.model());
    if (!model)
        return;
    const MatrixTask& task = model->taskAt(index.row());
    const QWidget* source = themeSource_ ? static_cast<const QWidget*>(themeSource_.data()) : option.widget;
    const AppThemeData theme = WidgetTheme::of(source);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
    const bool completed = task.status == TaskStatus::completed;
    const bool overdue = task.isOverdue(now);
    const TaskCardGeometry g = geometry(option.rect, task);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor border = AppColors::border(theme);
    if (completed)
        border = faded(task_colours::green, 0.4);
    else if (overdue)
        border = faded(task_colours::red, 0.4);
    painter->setPen(QPen(border, 1.2));
    painter->setBrush(AppColors::surface(theme));
    painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    icon(completed ? u"check_circle"_s : u"radio_button_unchecked"_s, completed ? task_colours::green : muted)
        .paint(painter, g.toggle.adjusted(3, 3, -3, -3));

    QFont title = fonts_.title;
    title.setStrikeOut(completed);
    painter->setFont(title);
    painter->setPen(completed ? muted : text);
    painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(title).elidedText(task.title, Qt::ElideRight, g.title.width()));

    const QColor priority = priorityColour(task.priority);
    painter->setPen(Qt::NoPen);
    painter->setBrush(faded(priority, 0.15));
    painter->drawRoundedRect(g.badge, 8, 8);
    painter->setFont(fonts_.badge);
    painter->setPen(priority);
    painter->drawText(g.badge, Qt::AlignCenter | Qt::TextSingleLine, TaskCardState::priorityLabel(task.priority));

    if (const auto description = shownDescription(task); description && !g.description.isEmpty()) {
        const QFont& font = fonts_.description;
        painter->setFont(font);
        painter->setPen(muted);
        const int lineSpacing = QFontMetrics(font).lineSpacing();
        const QStringList lines = wrappedLines(*description, font, g.description.width(), 2);
        for (int i = 0; i < lines.size() && i < 2; ++i)
            painter->drawText(QRect(g.description.left(), g.description.top() + i * lineSpacing,
                                  g.description.width(), lineSpacing),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }

    painter->setPen(QPen(AppColors::border(theme), 1));
    painter->drawLine(g.card.left() + kPad, g.dividerY, g.card.right() - kPad, g.dividerY);

    // The meta line: deadline, assignee, notes; cut at the buttons.
    painter->save();
    painter->setClipRect(g.meta);
    const QFont& meta = fonts_.meta;
    const QFontMetrics metaMetrics(meta);
    painter->setFont(meta);
    int x = g.meta.left();
    const auto drawIcon = [&](const QString& ligature, const QColor& colour) {
        icon(ligature, colour).paint(painter, QRect(x, g.meta.center().y() - 8, 16, 16));
        x += 20;
    };
    const auto drawText = [&](const QString& shown, const QColor& colour, int maxWidth) {
        const QString cut = metaMetrics.elidedText(shown, Qt::ElideRight, maxWidth);
        painter->setPen(colour);
        const int advance = metaMetrics.horizontalAdvance(cut);
        painter->drawText(QRect(x, g.meta.top(), advance + 2, g.meta.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cut);
        x += advance;
    };
    const auto drawDot = [&] {
        painter->setPen(muted);
        painter->drawText(QRect(x, g.meta.top(), 20, g.meta.height()), Qt::AlignCenter, u"•"_s);
        x += 20;
    };
    const QColor deadlineColour = overdue ? task_colours::red : muted;
    drawIcon(u"calendar_today"_s, deadlineColour);
    drawText(task.deadlineFormatted(now), deadlineColour, g.meta.width());
    if (task.assigneeName && !task.assigneeName->isEmpty()) {
        drawDot();
        drawIcon(u"person"_s, muted);
        drawText(*task.assigneeName, muted, std::max(40, std::min(220, g.meta.right() - x - 60)));
    }
    if (!task.notes.empty()) {
        drawDot();
        drawIcon(u"sticky_note_2"_s, primary);
        drawText(QString::number(task.notes.size()), primary, 60);
    }
    painter->restore();

    painter->setPen(Qt::NoPen);
    painter->setBrush(faded(primary, 0.10));
    painter->drawEllipse(g.note.adjusted(2, 2, -2, -2));
    icon(u"edit_note"_s, primary).paint(painter, g.note.adjusted(7, 7, -7, -7));
    if (g.ping) {
        painter->setBrush(faded(task_colours::amber, 0.14));
        painter->drawEllipse(g.ping->adjusted(2, 2, -2, -2));
        icon(u"notifications_active"_s, task_colours::amber).paint(painter, g.ping->adjusted(7, 7, -7, -7));
    }
    if (g.openRoom) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(primary, 1.2));
        painter->drawRoundedRect(QRectF(*g.openRoom).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter->setFont(fonts_.button);
        painter->drawText(*g.openRoom, Qt::AlignCenter | Qt::TextSingleLine, kOpenRoom);
    }
    painter->restore();
}

bool TaskCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    const auto* cards = qobject_cast<const TaskCardModel*>(model);
    if (!cards || !index.isValid())
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto action = actionAt(option.rect, cards->taskAt(index.row()), mouse->position().toPoint());
    if (!action)
        return false;
    if (event->type() == QEvent::MouseButtonRelease)
        emit actionClicked(index.row(), *action);
    return true;
}

bool TaskCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    const auto* cards = qobject_cast<const TaskCardModel*>(index.model());
    if (event->type() == QEvent::ToolTip && cards) {
        const auto action = actionAt(option.rect, cards->taskAt(index.row()), event->pos());
        QString tip;
        if (action == TaskCardAction::note)
            tip = u"Thêm ghi chú tiến độ"_s;
        else if (action == TaskCardAction::ping)
            tip = u"Nhắc việc"_s;
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace zv
