#include "core/matrix/matrix_task.h"

#include "core/matrix/room_tool_json.h"
#include "platform/json/qt_json.h"

#include <climits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::ordered_json;
using roomtools::utf8;

ordered_json optionalText(const std::optional<QString>& text)
{
    if (!text)
        return nullptr;
    return utf8(*text);
}

const QString kTaskDataMarker = u"[TASK_DATA]:"_s;

} // namespace

const char* taskStatusToString(TaskStatus status)
{
    switch (status) {
    case TaskStatus::pending: return "pending";
    case TaskStatus::inProgress: return "inProgress";
    case TaskStatus::completed: return "completed";
    case TaskStatus::cancelled: return "cancelled";
    }
    return "pending";
}

TaskPriority taskPriorityFromString(const QString& text)
{
    const QString name = text.toLower();
    if (name == QLatin1String("high") || name == QLatin1String("urgent"))
        return TaskPriority::high;
    if (name == QLatin1String("low"))
        return TaskPriority::low;
    return TaskPriority::medium;
}

const char* taskPriorityToString(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::low: return "low";
    case TaskPriority::medium: return "medium";
    case TaskPriority::high: return "high";
    }
    return "medium";
}

ordered_json TaskNote::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = utf8(id);
    json["authorId"] = utf8(authorId);
    json["authorName"] = utf8(authorName);
    json["text"] = utf8(text);
    json["createdAt"] = roomtools::timeJson(createdAt);
    return json;
}

MatrixTask MatrixTask::copyWith(const Changes& changes) const
{
    MatrixTask copy = *this;
    if (changes.eventId)
        copy.eventId = *changes.eventId;
    if (changes.roomId)
        copy.roomId = changes.roomId;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.creatorId)
        copy.creatorId = *changes.creatorId;
    if (changes.creatorName)
        copy.creatorName = *changes.creatorName;
    if (changes.completedAt)
        copy.completedAt = changes.completedAt;
    if (changes.completedBy)
        copy.completedBy = changes.completedBy;
    if (changes.createdAt)
        copy.createdAt = *changes.createdAt;
    if (changes.notes)
        copy.notes = *changes.notes;
    return copy;
}

ordered_json MatrixTask::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = utf8(id);
    json["eventId"] = utf8(eventId);
    json["roomId"] = optionalText(roomId);
    json["title"] = utf8(title);
    json["description"] = optionalText(description);
    json["dueDate"] = roomtools::timeJson(dueDate);
    json["priority"] = taskPriorityToString(priority);
    json["status"] = taskStatusToString(status);
    json["creatorId"] = utf8(creatorId);
    json["creatorName"] = utf8(creatorName);
    json["assigneeId"] = optionalText(assigneeId);
    json["assigneeName"] = optionalText(assigneeName);
    json["completedAt"] = roomtools::timeJson(completedAt);
    json["completedBy"] = optionalText(completedBy);
    json["createdAt"] = roomtools::timeJson(createdAt);
    json["reminderMinutesBefore"] = reminderMinutesBefore;
    ordered_json noteList = ordered_json::array();
    for (const TaskNote& note : notes)
        noteList.push_back(note.toJson());
    json["notes"] = std::move(noteList);
    return json;
}

MatrixTask MatrixTask::fromJson(const nlohmann::json& json)
{
    MatrixTask task;
    if (const nlohmann::json* notes = roomtools::arrayMember(json, "notes")) {
        for (const nlohmann::json& note : *notes) {
            if (!note.is_object())
                throw std::invalid_argument("a task note is not an object");
            task.notes.push_back(TaskNote::fromJson(note));
        }
    }
    task.id = roomtools::textMember(json, "id").value_or(QString());
    task.eventId = roomtools::textMember(json, "eventId").value_or(QString());
    task.creatorId = roomtools::textMember(json, "creatorId").value_or(QString());
    task.title = roomtools::textMember(json, "title").value_or(u"Nhiệm vụ"_s);
    task.creatorName = roomtools::textMember(json, "creatorName").value_or(u"Người tạo"_s);
    task.roomId = roomtools::textMember(json, "roomId");
    task.description = roomtools::textMember(json, "description");
    task.assigneeId = roomtools::textMember(json, "assigneeId");
    task.assigneeName = roomtools::textMember(json, "assigneeName");
    task.completedBy = roomtools::textMember(json, "completedBy");
    task.dueDate = roomtools::timeMember(json, "dueDate");
    task.completedAt = roomtools::timeMember(json, "completedAt");
    task.priority = taskPriorityFromString(roomtools::textMember(json, "priority").value_or(QString()));
    task.status = taskStatusFromString(roomtools::textMember(json, "status").value_or(QString()));
    task.createdAt = roomtools::timeMember(json, "createdAt").value_or(QDateTime::currentDateTime());
    const auto lead = roomtools::integerMember(json, "reminderMinutesBefore");
    if (lead && (*lead < INT_MIN || *lead > INT_MAX))
        throw std::invalid_argument("reminderMinutesBefore out of range");
    task.reminderMinutesBefore = lead ? int(*lead) : 15;
    return task;
}

QString MatrixTask::encodeToMessageBody() const
{
    ordered_json envelope = ordered_json::object();
    envelope["type"] = "task";
    envelope["task"] = toJson();
    const QString due = dueDate ? dueDate->toLocalTime().toString(u"HH:mm dd/MM/yyyy"_s) : u"Không có hạn chót"_s;
    const QString assignee = assigneeName && !assigneeName->isEmpty() ? *assigneeName : u"Cả nhóm"_s;
    return u"📋 [NHIỆM VỤ]: "_s + title + u"\n⏰ Hạn chót: "_s + due + u"\n👤 Người thực hiện: "_s + assignee
        + u"\n[TASK_DATA]: "_s + roomtools::compactText(envelope);
}

std::optional<MatrixTask> MatrixTask::parseFromMessageBody(const QString& body, const QString& eventId,
    const QString& senderId, const QString& senderName, const QDateTime& time)
{
    if (!body.contains(kTaskDataMarker) && !body.contains(u"\"type\":\"task\""_s))
        return std::nullopt;
    try {
        QString rest = body;
        if (const qsizetype at = body.indexOf(kTaskDataMarker); at >= 0)
            rest = body.mid(at + kTaskDataMarker.size()).trimmed();
        const auto span = roomtools::bracedSpan(rest);
        if (!span)
            return std::nullopt;
        const nlohmann::json json = roomtools::envelopeMember(roomtools::parseObject(*span), "task");
        const MatrixTask read = fromJson(json);
        Changes changes;
        if (!eventId.isEmpty())
            changes.eventId = eventId;
        if (!roomtools::textMember(json, "creatorId"))
            changes.creatorId = senderId;
        if (!roomtools::textMember(json, "creatorName"))
            changes.creatorName = senderName;
        bool createdPresent = false;
        roomtools::timeMember(json, "createdAt", &createdPresent);
        if (!createdPresent)
            changes.createdAt = time;
        return read.copyWith(changes);
    } catch (...) {
        return std::nullopt;
    }
}

bool MatrixTask::isOverdue(const QDateTime& now) const
{
    if (!dueDate || status == TaskStatus::completed || status == TaskStatus::cancelled)
        return false;
    return now > *dueDate;
}

bool MatrixTask::isDueToday(const QDateTime& now) const
{
    return dueDate && dueDate->toLocalTime().date() == now.toLocalTime().date();
}

QString MatrixTask::deadlineFormatted(const QDateTime& now) const
{
    if (status == TaskStatus::completed) {
        if (!completedAt)
            return u"Đã hoàn thành"_s;
        return u"Đã xong lúc "_s + completedAt->toLocalTime().toString(u"HH:mm dd/MM"_s);
    }
    if (!dueDate)
        return u"Không có thời hạn"_s;
    const QDateTime due = dueDate->toLocalTime();
    constexpr qint64 kHour = 3'600'000;
    constexpr qint64 kDay = 24 * kHour;
    if (due < now) {
        const qint64 late = due.msecsTo(now);
        if (late >= kDay)
            return u"Quá hạn %1 ngày"_s.arg(late / kDay);
        if (late < kHour)
            return u"Vừa quá hạn"_s;
        return u"Quá hạn %1 giờ"_s.arg(late / kHour);
    }
    if (isDueToday(now))
        return u"Hôm nay lúc "_s + due.toString(u"HH:mm"_s);
    const qint64 days = now.msecsTo(due) / kDay;
    if (days == 1)
        return u"Ngày mai lúc "_s + due.toString(u"HH:mm"_s);
    if (days >= 7)
        return due.toString(u"HH:mm dd/MM/yyyy"_s);
    return u"%1 ngày nữa (%2)"_s.arg(days).arg(due.toString(u"HH:mm dd/MM"_s));
}

} // namespace zv
