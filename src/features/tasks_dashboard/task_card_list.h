#pragma once

#include "features/tasks_dashboard/task_dashboard_lists.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <optional>

class QListView;

namespace zv {

// The colours the dashboard marks tasks with: overdue and high priority, medium priority and reminders,
// completed and low priority, the pending filter and the reminder's confirmation.
namespace task_colours {
inline const QColor red{0xEF4444};
inline const QColor amber{0xF59E0B};
inline const QColor green{0x10B981};
inline const QColor blue{0x3B82F6};
} // namespace task_colours

// One tab's tasks: positions into a shared read of all tasks.
class TaskCardModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setTasks(TaskSnapshot tasks, std::vector<int> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the title; Qt::UserRole: the task id.
    QVariant data(const QModelIndex& index, int role) const override;
    const MatrixTask& taskAt(int row) const { return (*tasks_)[rows_[row]]; }

private:
    TaskSnapshot tasks_ = std::make_shared<const std::vector<MatrixTask>>();
    std::vector<int> rows_;
};

// What a card's buttons do.
enum class TaskCardAction { toggle, note, ping, openRoom };

// Where a card's parts lie inside its row. The reminder button is there only for a task that is not completed,
// "Vào phòng" only for a task with a room.
struct TaskCardGeometry
{
    QRect card;
    QRect toggle;
    QRect title;
    QRect badge;
    QRect description;
    int dividerY = 0;
    QRect meta;
    QRect note;
    std::optional<QRect> ping;
    std::optional<QRect> openRoom;
};

// Paints the task cards of a tab, centred in a column at most 860 px wide: the toggle, title, description and
// priority badge; under a divider the deadline, assignee and note count; the note, reminder and "Vào phòng"
// buttons on the right. Texts from other users are drawn as plain text. A press on a button reports its action.
class TaskCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 860;
    static constexpr int kBottomSpace = 80;

    // The cards are drawn in the theme of `themeSource` (the list's own palette is see-through).
    TaskCardDelegate(QListView* view, QWidget* themeSource, std::function<QDateTime()> now);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    // The pointer turns into a hand over a card's buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The parts of the card of `task` drawn in `row` (a row of the view).
    TaskCardGeometry geometry(const QRect& row, const MatrixTask& task) const;
    // The action under `point` in the card of `task` drawn in `row`; none outside the buttons.
    std::optional<TaskCardAction> actionAt(const QRect& row, const MatrixTask& task, const QPoint& point) const;
    // Takes the fonts of the type scale in force again (the user's text size may have changed).
    void refreshFonts();

signals:
    void actionClicked(int row, zv::TaskCardAction action);

private:
    // The fonts and the measures every row needs, taken once rather than for each of thousands of rows.
    struct Fonts
    {
        QFont title;
        QFont description;
        QFont meta;
        QFont badge;
        QFont button;
        int titleHeight = 0;
        int descriptionLineSpacing = 0;
        int openRoomWidth = 0;
        std::array<int, 3> badgeWidths{};
    };

    int cardHeight(const MatrixTask& task, int cardWidth) const;
    int descriptionWidth(const MatrixTask& task, int cardWidth) const;
    // Whether the description fits on one line of the card.
    bool descriptionFitsOneLine(const QString& description, int width) const;
    QIcon icon(const QString& ligature, const QColor& colour) const;

    Fonts fonts_;
    // Each description's width in the description font: a search lays out every row of a list again.
    mutable QHash<QString, int> descriptionAdvances_;

    QPointer<QListView> view_;
    QPointer<QWidget> themeSource_;
    std::function<QDateTime()> now_;
    mutable QHash<QString, QIcon> icons_;
};

} // namespace zv
