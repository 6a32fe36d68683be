#include "core/matrix/matrix_task.h"

#include "core/matrix/room_tool_json.h"
#include "platform/json/qt_json.h"

#include <climits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::ordered_json;

void writeNote(roomtools::CompactJsonWriter& writer, const TaskNote& note)
{
    writer.beginObject();
    writer.key("id").value(note.id).key("authorId").value(note.authorId).key("authorName").value(note.authorName);
    writer.key("text").value(note.text).key("createdAt").time(note.createdAt);
    writer.endObject();
}

// The keys of a task, in their order; every key always present.
void writeTask(roomtools::CompactJsonWriter& writer, const MatrixTask& task)
{
    writer.beginObject();
    writer.key("id").value(task.id).key("eventId").value(task.eventId).key("roomId").value(task.roomId);
    writer.key("title").value(task.title).key("description").value(task.description);
    writer.key("dueDate").time(task.dueDate);
    writer.key("priority").value(std::string_view(taskPriorityToString(task.priority)));
    writer.key("status").value(std::string_view(taskStatusToString(task.status)));
    writer.key("creatorId").value(task.creatorId).key("creatorName").value(task.creatorName);
    writer.key("assigneeId").value(task.assigneeId).key("assigneeName").value(task.assigneeName);
    writer.key("completedAt").time(task.completedAt).key("completedBy").value(task.completedBy);
    writer.key("createdAt").time(task.createdAt).key("reminderMinutesBefore").value(task.reminderMinutesBefore);
    writer.key("notes").beginArray();
    for (const TaskNote& note : task.notes)
        writeNote(writer, note);
    writer.endArray();
    writer.endObject();
}

const QString kTaskDataMarker = u"[TASK_DATA]:"_s;
const QString kTaskTypeMember = u"\"type\":\"task\""_s;

} // namespace

TaskStatus taskStatusFromString(const QString& text)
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

TaskNote TaskNote::fromJson(const nlohmann::json& json, const QDateTime& now)
{
    if (!json.is_object())
        throw std::invalid_argument("a task note is not an object");
    TaskNote note;
    note.id = roomtools::textMember(json, "id").value_or(QString());
    note.authorId = roomtools::textMember(json, "authorId").value_or(QString());
    note.authorName = roomtools::textMember(json, "authorName").value_or(QString());
    note.text = roomtools::textMember(json, "text").value_or(QString());
    const auto created = roomtools::timeMember(json, "createdAt");
    note.createdAt = created ? *created : now;
    return note;
}

ordered_json TaskNote::toJson() const
{
    roomtools::CompactJsonWriter writer;
    writeNote(writer, *this);
    return roomtools::treeOf(writer);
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
    roomtools::CompactJsonWriter writer;
    writeTask(writer, *this);
    return roomtools::treeOf(writer);
}

MatrixTask MatrixTask::fromJson(const nlohmann::json& json)
{
    MatrixTask task;
    if (const nlohmann::json* notes = roomtools::arrayMember(json, "notes")) {
        for (const nlohmann::json& note : *notes)
            task.notes.push_back(TaskNote::fromJson(note));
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
    const auto created = roomtools::timeMember(json, "createdAt");
    task.createdAt = created ? *created : QDateTime::currentDateTime();
    const auto lead = roomtools::integerMember(json, "reminderMinutesBefore");
    if (lead && (*lead < INT_MIN || *lead > INT_MAX))
        throw std::invalid_argument("reminderMinutesBefore out of range");
    task.reminderMinutesBefore = lead ? int(*lead) : 15;
    return task;
}

QString MatrixTask::encodeToMessageBody() const
{
    roomtools::CompactJsonWriter envelope;
    envelope.beginObject().key("type").value(std::string_view("task")).key("task");
    writeTask(envelope, *this);
    envelope.endObject();
    const QString due = dueDate ? dueDate->toLocalTime().toString(u"HH:mm dd/MM/yyyy"_s) : u"Không có hạn chót"_s;
    const QString assignee = assigneeName && !assigneeName->isEmpty() ? *assigneeName : u"Cả nhóm"_s;
    return u"📋 [NHIỆM VỤ]: "_s + title + u"\n⏰ Hạn chót: "_s + due + u"\n👤 Người thực hiện: "_s + assignee
        + u"\n[TASK_DATA]: "_s + envelope.toQString();
}

bool MatrixTask::mayCarryPayload(const QString& body)
{
    // Both markers hold a colon; a body without one is turned away before any substring search.
    if (!body.contains(u':'))
        return false;
    return body.contains(kTaskDataMarker) || body.contains(kTaskTypeMember);
}

namespace {

// Reads a task payload in exactly the form encodeToMessageBody writes it: compact, the envelope's two keys and
// every key of the task and its notes in the writer's order, texts without escapes. Timelines read their own
// clients' tasks over and over, and this walks the text once without building a JSON tree. Whatever departs from
// that form in the least (another order, spaces, escapes, a null where the writer puts a text, anything after
// the envelope) is left to the general reader: none is returned and nothing is decided here.
class WrittenTaskReader
{
public:
    explicit WrittenTaskReader(QStringView text) : at_(text.utf16()), end_(text.utf16() + text.size()) {}

    // The task, with whether the payload gave its creation time (null: not given).
    std::optional<MatrixTask> read(bool& createdGiven)
    {
        MatrixTask task;
        std::optional<QString> text;
        const bool head = literal("{\"type\":\"task\",\"task\":{\"id\":") && string(task.id)
            && literal(",\"eventId\":") && string(task.eventId)
            && literal(",\"roomId\":") && optString(task.roomId)
            && literal(",\"title\":") && string(task.title)
            && literal(",\"description\":") && optString(task.description)
            && literal(",\"dueDate\":") && optString(text);
        if (!head)
            return std::nullopt;
        task.dueDate = text ? roomtools::readIsoTime(*text) : std::nullopt;
        QString priority;
        QString status;
        if (!(literal(",\"priority\":") && string(priority) && literal(",\"status\":") && string(status)))
            return std::nullopt;
        task.priority = taskPriorityFromString(priority);
        task.status = taskStatusFromString(status);
        const bool people = literal(",\"creatorId\":") && string(task.creatorId)
            && literal(",\"creatorName\":") && string(task.creatorName)
            && literal(",\"assigneeId\":") && optString(task.assigneeId)
            && literal(",\"assigneeName\":") && optString(task.assigneeName)
            && literal(",\"completedAt\":") && optString(text);
        if (!people)
            return std::nullopt;
        task.completedAt = text ? roomtools::readIsoTime(*text) : std::nullopt;
        if (!(literal(",\"completedBy\":") && optString(task.completedBy) && literal(",\"createdAt\":")
                && optString(text)))
            return std::nullopt;
        createdGiven = text.has_value();
        task.createdAt = readTimeOrNow(text);
        if (!(literal(",\"reminderMinutesBefore\":") && integer(task.reminderMinutesBefore)
                && literal(",\"notes\":[")))
            return std::nullopt;
        if (!literal("]")) {
            do {
                TaskNote note;
                const bool read = literal("{\"id\":") && string(note.id) && literal(",\"authorId\":")
                    && string(note.authorId) && literal(",\"authorName\":") && string(note.authorName)
                    && literal(",\"text\":") && string(note.text) && literal(",\"createdAt\":") && optString(text)
                    && literal("}");
                if (!read)
                    return std::nullopt;
                note.createdAt = readTimeOrNow(text);
                task.notes.push_back(std::move(note));
            } while (literal(","));
            if (!literal("]"))
                return std::nullopt;
        }
        if (!literal("}}") || at_ != end_)
            return std::nullopt;
        return task;
    }

private:
    static QDateTime readTimeOrNow(const std::optional<QString>& text)
    {
        const auto time = text ? roomtools::readIsoTime(*text) : std::nullopt;
        return time ? *time : QDateTime::currentDateTime();
    }

    template <qsizetype N>
    bool literal(const char (&ascii)[N])
    {
        constexpr qsizetype size = N - 1;
        if (end_ - at_ < size)
            return false;
        for (qsizetype i = 0; i < size; ++i)
            if (at_[i] != char16_t(ascii[i]))
                return false;
        at_ += size;
        return true;
    }

    // A text between quotes with nothing to unescape: no backslash, no control character and no unpaired
    // surrogate (which the general reader would turn into a replacement character).
    bool string(QString& out)
    {
        if (at_ == end_ || *at_ != u'"')
            return false;
        const char16_t* start = ++at_;
        for (; at_ != end_ && *at_ != u'"'; ++at_) {
            const char16_t c = *at_;
            if (c < 0x20 || c == u'\\')
                return false;
            if (QChar::isHighSurrogate(c)) {
                if (at_ + 1 == end_ || !QChar::isLowSurrogate(at_[1]))
                    return false;
                ++at_;
            } else if (QChar::isLowSurrogate(c)) {
                return false;
            }
        }
        if (at_ == end_)
            return false;
        out = QString(reinterpret_cast<const QChar*>(start), at_ - start);
        ++at_;
        return true;
    }

    bool optString(std::optional<QString>& out)
    {
        if (literal("null")) {
            out.reset();
            return true;
        }
        QString text;
        if (!string(text))
            return false;
        out = std::move(text);
        return true;
    }

    // A JSON integer that fits an int.
    bool integer(int& out)
    {
        const bool negative = literal("-");
        const char16_t* start = at_;
        qint64 value = 0;
        for (; at_ != end_ && *at_ >= u'0' && *at_ <= u'9'; ++at_) {
            if (at_ - start >= 10)
                return false;
            value = value * 10 + (*at_ - u'0');
        }
        const qsizetype digits = at_ - start;
        if (digits == 0 || (digits > 1 && *start == u'0'))
            return false;
        value = negative ? -value : value;
        if (value < INT_MIN || value > INT_MAX)
            return false;
        out = int(value);
        return true;
    }

    const char16_t* at_;
    const char16_t* end_;
};

} // namespace

std::optional<MatrixTask> MatrixTask::parseFromMessageBody(const QString& body, const QString& eventId,
    const QString& senderId, const QString& senderName, const QDateTime& time)
{
    if (!mayCarryPayload(body))
        return std::nullopt;
    try {
        QStringView rest(body);
        if (const qsizetype at = body.indexOf(kTaskDataMarker); at >= 0)
            rest = rest.mid(at + kTaskDataMarker.size()).trimmed();
        const auto span = roomtools::bracedSpan(rest);
        if (!span)
            return std::nullopt;
        // What the payload gives of the creator and the creation time; the written form gives them all, but for
        // a null creation time.
        bool creatorIdGiven = true;
        bool creatorNameGiven = true;
        bool createdGiven = false;
        std::optional<MatrixTask> read = WrittenTaskReader(*span).read(createdGiven);
        if (!read) {
            const nlohmann::json json = roomtools::envelopeMember(roomtools::parseObject(*span), "task");
            read = fromJson(json);
            creatorIdGiven = roomtools::textMember(json, "creatorId").has_value();
            creatorNameGiven = roomtools::textMember(json, "creatorName").has_value();
            // fromJson has checked the member's kind: only whether it is there is left to tell.
            const nlohmann::json* created = platform::json::findMember(json, "createdAt");
            createdGiven = created && !created->is_null();
        }
        // The carrying event's sender is the creator whenever there is one; the payload's own names are kept
        // only without one.
        if (!eventId.isEmpty())
            read->eventId = eventId;
        if (!senderId.isEmpty()) {
            read->creatorId = senderId;
            read->creatorName = senderName.isEmpty() ? senderId : senderName;
        } else {
            if (!creatorIdGiven)
                read->creatorId = senderId;
            if (!creatorNameGiven)
                read->creatorName = senderName;
        }
        if (!createdGiven)
            read->createdAt = time;
        return read;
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
    // Days ahead are counted in calendar days: a task due tomorrow morning is due tomorrow, not in "0" days,
    // and one due early on the day after tomorrow is not due "tomorrow".
    const qint64 days = now.toLocalTime().date().daysTo(due.date());
    if (days == 1)
        return u"Ngày mai lúc "_s + due.toString(u"HH:mm"_s);
    if (days >= 7)
        return due.toString(u"HH:mm dd/MM/yyyy"_s);
    return u"%1 ngày nữa (%2)"_s.arg(days).arg(due.toString(u"HH:mm dd/MM"_s));
}

} // namespace zv
