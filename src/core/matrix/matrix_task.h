#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

// The states of a task; completed and cancelled end its reminders. Stored by these names.
enum class TaskStatus { pending, inProgress, completed, cancelled };

// In this order; the order ranks them.
enum class TaskPriority { low, medium, high };

// The status a task update names: completed for "completed" or "done", inProgress for "inprogress" or
// "in_progress", cancelled for "cancelled" or "canceled" (any letter case), pending for anything else.
inline TaskStatus taskStatusFromString(const QString& text)
{
    const QString name = text.toLower();
    if (name == QLatin1String("completed") || name == QLatin1String("done"))
        return TaskStatus::completed;
    if (name == QLatin1String("inprogress") || name == QLatin1String("in_progress"))
        return TaskStatus::inProgress;
    if (name == QLatin1String("cancelled") || name == QLatin1String("canceled"))
        return TaskStatus::cancelled;
    return TaskStatus::pending;
}

// One progress note on a task.
struct TaskNote
{
    QString id;
    QString authorId;
    QString authorName;
    QString text;
    QDateTime createdAt;

    // "id", "authorId", "authorName", "text" (absent or not text: empty) and "createdAt" (ISO 8601; absent or
    // unreadable: now). A value that is not an object reads as a note of empty texts made now.
    static TaskNote fromJson(const nlohmann::json& json)
    {
        const auto text = [&json](const char* key) {
            if (!json.is_object())
                return QString();
            const auto found = json.find(key);
            if (found == json.end() || !found->is_string())
                return QString();
            return QString::fromStdString(found->get<std::string>());
        };
        TaskNote note{text("id"), text("authorId"), text("authorName"), text("text"), {}};
        QDateTime created = QDateTime::fromString(text("createdAt"), Qt::ISODateWithMs);
        note.createdAt = created.isValid() ? created.toLocalTime() : QDateTime::currentDateTime();
        return note;
    }

    bool operator==(const TaskNote&) const = default;
};

// A task carried in a room message. The room service sets the room and folds in the task's updates
// (status, who completed it and when, notes).
struct MatrixTask
{
    QString id;
    QString eventId;
    std::optional<QString> roomId;
    QString title;
    std::optional<QString> description;
    std::optional<QDateTime> dueDate;  // local time
    TaskPriority priority = TaskPriority::medium;
    TaskStatus status = TaskStatus::pending;
    QString creatorId;
    QString creatorName;
    QString assigneeId;                // empty when not known
    std::optional<QString> assigneeName;
    std::optional<QDateTime> completedAt;
    std::optional<QString> completedBy;
    QDateTime createdAt;
    int reminderMinutesBefore = 15;
    std::vector<TaskNote> notes;

    bool operator==(const MatrixTask&) const = default;
};

} // namespace zv
