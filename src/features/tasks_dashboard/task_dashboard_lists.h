#pragma once

#include "core/matrix/matrix_task.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// The dashboard's tabs, in their order.
enum class TaskDashboardTab { mine, assignedToMe, assignedByMe };
inline constexpr int kTaskDashboardTabCount = 3;

// The status filter, by the value each chip stands for: "all", "pending", "overdue", "completed".
enum class TaskStatusFilter { all, pending, overdue, completed };
QString taskStatusFilterValue(TaskStatusFilter filter);
std::optional<TaskStatusFilter> taskStatusFilterFromValue(const QString& value);

// The tasks as read once, shared by the lists that point into them.
using TaskSnapshot = std::shared_ptr<const std::vector<MatrixTask>>;

// The tasks of the three tabs, as positions in one read of all tasks and in its order; a task may be in more
// than one tab. "Tôi" and "Cả nhóm" are the names the task dialog gives the user and the whole group.
//   mine:          assigned to me by id, or to a name holding "tôi" (any case), or created by me for no one or
//                  for "Cả nhóm";
//   assignedToMe:  created by someone else and assigned to me by id, to a name holding "tôi", or to "Cả nhóm";
//   assignedByMe:  created by me and assigned to a name other than "Tôi".
// Nothing is matched by id while nobody is signed in (an empty `me`).
struct TaskDashboardLists
{
    std::array<std::vector<int>, kTaskDashboardTabCount> tabs;

    const std::vector<int>& of(TaskDashboardTab tab) const { return tabs[static_cast<int>(tab)]; }
    static TaskDashboardLists split(const std::vector<MatrixTask>& tasks, const QString& me);
};

// The search and the status filter, the same for every tab.
struct TaskDashboardFilter
{
    // Trimmed; empty searches nothing.
    QString query;
    TaskStatusFilter status = TaskStatusFilter::all;

    // The positions of each list whose task passes, in the list's order (a task in more than one list is looked
    // at once): the query is found in the title, the description or the assignee name, letter case aside; then
    // "pending" keeps what is not completed (cancelled included), "overdue" what MatrixTask::isOverdue says at
    // `now`, "completed" what is completed.
    TaskDashboardLists applyToAll(const std::vector<MatrixTask>& tasks, const TaskDashboardLists& lists,
        const QDateTime& now) const;
    bool passes(const MatrixTask& task, const QDateTime& now) const;
};

} // namespace zv
