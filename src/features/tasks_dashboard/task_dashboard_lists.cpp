#include "features/tasks_dashboard/task_dashboard_lists.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kWholeGroup = u"Cả nhóm"_s;
const QString kMe = u"Tôi"_s;

bool namesMe(const MatrixTask& task)
{
    return task.assigneeName && task.assigneeName->toLower().contains(u"tôi"_s);
}

bool hasText(const std::optional<QString>& text, const QString& lowerQuery)
{
    return text && text->toLower().contains(lowerQuery);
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

std::vector<int> TaskDashboardFilter::apply(const std::vector<MatrixTask>& tasks, const std::vector<int>& list,
    const QDateTime& now) const
{
    const QString lowerQuery = query.toLower();
    std::vector<int> passed;
    passed.reserve(list.size());
    for (int i : list) {
        const MatrixTask& task = tasks[i];
        if (!lowerQuery.isEmpty() && !task.title.toLower().contains(lowerQuery)
            && !hasText(task.description, lowerQuery) && !hasText(task.assigneeName, lowerQuery))
            continue;
        bool keep = true;
        switch (status) {
        case TaskStatusFilter::pending:
            keep = task.status != TaskStatus::completed;
            break;
        case TaskStatusFilter::overdue:
            keep = task.isOverdue(now);
            break;
        case TaskStatusFilter::completed:
            keep = task.status == TaskStatus::completed;
            break;
        case TaskStatusFilter::all:
            break;
        }
        if (keep)
            passed.push_back(i);
    }
    return passed;
}

} // namespace zv
