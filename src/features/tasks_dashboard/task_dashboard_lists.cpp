#include "features/tasks_dashboard/task_dashboard_lists.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kWholeGroup = u"Cả nhóm"_s;
const QString kMe = u"Tôi"_s;

// Case-insensitive finds compare case-folded letters without making lower-cased copies (a search runs over every
// task on each keystroke).
bool namesMe(const MatrixTask& task)
{
    return task.assigneeName && task.assigneeName->contains(u"tôi", Qt::CaseInsensitive);
}

bool hasText(const std::optional<QString>& text, const QString& query)
{
    return text && text->contains(query, Qt::CaseInsensitive);
}

} // namespace

QString taskStatusFilterValue(TaskStatusFilter filter)
{
    switch (filter) {
    case TaskStatusFilter::pending:
        return u"pending"_s;
    case TaskStatusFilter::overdue:
        return u"overdue"_s;
    case TaskStatusFilter::completed:
        return u"completed"_s;
    case TaskStatusFilter::all:
        break;
    }
    return u"all"_s;
}

std::optional<TaskStatusFilter> taskStatusFilterFromValue(const QString& value)
{
    for (TaskStatusFilter filter : {TaskStatusFilter::all, TaskStatusFilter::pending, TaskStatusFilter::overdue,
             TaskStatusFilter::completed})
        if (taskStatusFilterValue(filter) == value)
            return filter;
    return std::nullopt;
}

TaskDashboardLists TaskDashboardLists::split(const std::vector<MatrixTask>& tasks, const QString& me)
{
    TaskDashboardLists lists;
    const bool signedIn = !me.isEmpty();
    for (int i = 0; i < static_cast<int>(tasks.size()); ++i) {
        const MatrixTask& task = tasks[i];
        const bool assignedToMeById = signedIn && task.assigneeId && *task.assigneeId == me;
        const bool createdByMe = signedIn && task.creatorId == me;
        const bool toMe = assignedToMeById || namesMe(task);
        const bool toGroup = task.assigneeName && *task.assigneeName == kWholeGroup;
        if (toMe || (createdByMe && (!task.assigneeName || toGroup)))
            lists.tabs[static_cast<int>(TaskDashboardTab::mine)].push_back(i);
        if (!createdByMe && (toMe || toGroup))
            lists.tabs[static_cast<int>(TaskDashboardTab::assignedToMe)].push_back(i);
        if (createdByMe && task.assigneeName && *task.assigneeName != kMe)
            lists.tabs[static_cast<int>(TaskDashboardTab::assignedByMe)].push_back(i);
    }
    return lists;
}

bool TaskDashboardFilter::passes(const MatrixTask& task, const QDateTime& now) const
{
    // The status first: it costs nothing next to the text search.
    switch (status) {
    case TaskStatusFilter::pending:
        if (task.status == TaskStatus::completed)
            return false;
        break;
    case TaskStatusFilter::overdue:
        if (!task.isOverdue(now))
            return false;
        break;
    case TaskStatusFilter::completed:
        if (task.status != TaskStatus::completed)
            return false;
        break;
    case TaskStatusFilter::all:
        break;
    }
    return query.isEmpty() || task.title.contains(query, Qt::CaseInsensitive) || hasText(task.description, query)
        || hasText(task.assigneeName, query);
}

TaskDashboardLists TaskDashboardFilter::applyToAll(const std::vector<MatrixTask>& tasks,
    const TaskDashboardLists& lists, const QDateTime& now) const
{
    enum : char { unknown, kept, dropped };
    std::vector<char> verdicts(tasks.size(), unknown);
    TaskDashboardLists passed;
    for (std::size_t tab = 0; tab < lists.tabs.size(); ++tab) {
        passed.tabs[tab].reserve(lists.tabs[tab].size());
        for (int i : lists.tabs[tab]) {
            char& verdict = verdicts[std::size_t(i)];
            if (verdict == unknown)
                verdict = passes(tasks[std::size_t(i)], now) ? kept : dropped;
            if (verdict == kept)
                passed.tabs[tab].push_back(i);
        }
    }
    return passed;
}

} // namespace zv
