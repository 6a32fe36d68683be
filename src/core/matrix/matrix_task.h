#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// The states of a task; completed and cancelled end its reminders.
enum class TaskStatus { pending, inProgress, completed, cancelled };

// A task carried in a room message, as far as its reminders read it. The task model of the room tools
// (notes, priority, payload texts) is built on these fields.
struct MatrixTask
{
    QString id;
    QString eventId;
    QString title;
    std::optional<QDateTime> dueDate;  // local time
    TaskStatus status = TaskStatus::pending;
    QString creatorId;
    QString assigneeId;
    std::optional<QString> assigneeName;
    int reminderMinutesBefore = 15;
};

} // namespace zv
