#include "features/chat_cards/create_task_form.h"

using namespace Qt::StringLiterals;

namespace zv::CreateTaskForm {

QString prefillTitle(const std::optional<QString>& initialText)
{
    if (!initialText)
        return {};
    const QString trimmed = initialText->trimmed();
    return trimmed.size() <= kPrefillLimit ? trimmed : QString();
}

QDateTime quickDue(const QDateTime& now, int days, int hour)
{
    return QDateTime(now.addSecs(qint64(days) * 24 * 3600).date(), QTime(hour, 0));
}

QDateTime nextMonday(const QDateTime& now)
{
    int days = (8 - now.date().dayOfWeek()) % 7;
    if (days == 0)
        days = 7;
    return quickDue(now, days, 9);
}

PickerStart pickerStart(const std::optional<QDateTime>& due, const QDateTime& now)
{
    constexpr qint64 kDay = 24 * 3600;
    QDateTime proposed = due.value_or(now.addSecs(kDay));
    if (proposed < now)
        proposed = now;
    return PickerStart{proposed.date(), now.addSecs(-kDay).date(), now.addDays(365).date(),
                       due ? QTime(due->time().hour(), due->time().minute()) : QTime(17, 0)};
}

void mergeFill(Fields& fields, const MatrixTask& answer)
{
    if (!answer.title.isEmpty())
        fields.title = answer.title;
    if (answer.description && !answer.description->isEmpty())
        fields.description = *answer.description;
    if (answer.dueDate)
        fields.due = answer.dueDate;
    fields.priority = answer.priority;
    if (answer.assigneeName && !answer.assigneeName->isEmpty())
        fields.assignee = *answer.assigneeName;
}

std::optional<QString> refusalOf(const Fields& fields)
{
    if (fields.title.trimmed().isEmpty())
        return u"Vui lòng nhập tiêu đề nhiệm vụ"_s;
    return std::nullopt;
}

MatrixTask taskOf(const Fields& fields, const QString& creatorId, const QString& creatorName, const QDateTime& now)
{
    MatrixTask task;
    task.id = u"task_"_s + QString::number(now.toMSecsSinceEpoch());
    task.title = fields.title.trimmed();
    const QString description = fields.description.trimmed();
    if (!description.isEmpty())
        task.description = description;
    task.dueDate = fields.due;
    task.priority = fields.priority;
    task.status = TaskStatus::pending;
    task.creatorId = creatorId;
    task.creatorName = creatorName.isEmpty() ? u"Tôi"_s : creatorName;
    const QString assignee = fields.assignee.trimmed();
    if (!assignee.isEmpty())
        task.assigneeName = assignee;
    task.createdAt = now;
    task.reminderMinutesBefore = fields.reminderMinutes;
    return task;
}

} // namespace zv::CreateTaskForm
