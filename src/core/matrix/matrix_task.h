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
TaskStatus taskStatusFromString(const QString& text);

// "pending", "inProgress", "completed", "cancelled".
const char* taskStatusToString(TaskStatus status);
// high for "high" or "urgent", low for "low" (any letter case), medium for anything else.
TaskPriority taskPriorityFromString(const QString& text);
// "low", "medium", "high".
const char* taskPriorityToString(TaskPriority priority);

// One progress note on a task.
struct TaskNote
{
    QString id;
    QString authorId;
    QString authorName;
    QString text;
    QDateTime createdAt;

    // "id", "authorId", "authorName", "text" as text, null or absent (empty) and "createdAt" as text (absent,
    // null or unreadable: now). Throws std::invalid_argument on a value of another kind or a value that is not
    // an object.
    // `now` stands for an unreadable or missing creation time.
    static TaskNote fromJson(const nlohmann::json& json, const QDateTime& now = QDateTime::currentDateTime());
    // {"id","authorId","authorName","text","createdAt"}, in that order, the time as ISO 8601 text.
    nlohmann::ordered_json toJson() const;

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
    std::optional<QString> assigneeId;
    std::optional<QString> assigneeName;
    std::optional<QDateTime> completedAt;
    std::optional<QString> completedBy;
    QDateTime createdAt;
    int reminderMinutesBefore = 15;
    std::vector<TaskNote> notes;

    // The values a copy replaces; one not given leaves its field as it is (a copy cannot clear a field).
    struct Changes
    {
        std::optional<QString> eventId;
        std::optional<QString> roomId;
        std::optional<TaskStatus> status;
        std::optional<QString> creatorId;
        std::optional<QString> creatorName;
        std::optional<QDateTime> completedAt;
        std::optional<QString> completedBy;
        std::optional<QDateTime> createdAt;
        std::optional<std::vector<TaskNote>> notes;
    };
    MatrixTask copyWith(const Changes& changes) const;

    // The fields in declaration order; times as ISO 8601 texts or null, the enumerations by name, every key
    // always present.
    nlohmann::ordered_json toJson() const;
    // Texts as text, null or absent ("title" absent: "Nhiệm vụ", "creatorName" absent: "Người tạo"); times as
    // text (unreadable: none, or now for "createdAt"); "reminderMinutesBefore" an integer (absent: 15); "notes"
    // an array of objects. Throws std::invalid_argument on a value of another kind.
    static MatrixTask fromJson(const nlohmann::json& json);
    // Four lines: "📋 [NHIỆM VỤ]: " + title, "⏰ Hạn chót: " + due date or "Không có hạn chót",
    // "👤 Người thực hiện: " + assignee or "Cả nhóm", "[TASK_DATA]: " + compact {"type":"task","task":toJson()}.
    QString encodeToMessageBody() const;
    // The task of a message body holding "[TASK_DATA]:" (only what follows it is read) or a task envelope:
    // the JSON from the first "{" to the last "}", its "task" member or the whole object. The event id
    // replaces the payload's when not empty. The creator is the message's sender whenever one is given (a
    // payload cannot name someone else as its author); the payload's own creator only without one (previews).
    // The payload's creation time wins over the message's. None for any other body or any failure; never throws.
    // Whether a body is worth handing to parseFromMessageBody: it holds "[TASK_DATA]:" or "type":"task".
    // Cheap: no JSON is parsed.
    static bool mayCarryPayload(const QString& body);
    static std::optional<MatrixTask> parseFromMessageBody(const QString& body, const QString& eventId,
        const QString& senderId, const QString& senderName, const QDateTime& time);

    // Neither completed nor cancelled, and strictly past its due date.
    bool isOverdue(const QDateTime& now = QDateTime::currentDateTime()) const;
    // Due on the current local calendar day.
    bool isDueToday(const QDateTime& now = QDateTime::currentDateTime()) const;
    // The deadline as a card shows it: "Đã xong lúc 16:05 04/03", "Không có thời hạn", "Quá hạn 2 ngày",
    // "Quá hạn 3 giờ", "Vừa quá hạn", "Hôm nay lúc 18:30", "Ngày mai lúc 11:00", "3 ngày nữa (10:00 08/03)" or
    // the full "10:00 12/03/2026" a week or more ahead; days ahead are calendar days.
    QString deadlineFormatted(const QDateTime& now = QDateTime::currentDateTime()) const;

    bool operator==(const MatrixTask&) const = default;
};

} // namespace zv
