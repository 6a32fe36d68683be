#include "core/matrix/rooms/room_polls_and_tasks.h"

#include "core/matrix/room_tool_json.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_reactions.h"
#include "core/reminders/task_reminder_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::ordered_json;
using roomtools::utf8;

ordered_json textOrNull(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    return utf8(text);
}

// The user's name on a vote: the room's display name unless it is a raw id or unusable, then the id's local
// part, else "Tôi".
QString voterNameFrom(const QString& displayName, const QString& voterId)
{
    if (!DisplayNameSanitizer::isRawOrInvalid(displayName))
        return displayName;
    return DisplayNameSanitizer::cleanMatrixId(voterId, u"Tôi"_s);
}

ordered_json votePayload(const QString& pollId, const QString& pollEventId, const QString& voterId,
    const QString& voterName, const QStringList& options)
{
    ordered_json vote = ordered_json::object();
    vote["type"] = "poll_vote";
    vote["poll_id"] = utf8(pollId);
    vote["poll_event_id"] = utf8(pollEventId);
    vote["voter_id"] = utf8(voterId);
    vote["voter_name"] = utf8(voterName);
    ordered_json selected = ordered_json::array();
    for (const QString& option : options)
        selected.push_back(utf8(option));
    vote["selected_options"] = std::move(selected);
    return vote;
}

ordered_json closePayload(const QString& pollId, const QString& pollEventId, const QString& closedBy,
    const QDateTime& now)
{
    ordered_json close = ordered_json::object();
    close["type"] = "poll_close";
    close["poll_id"] = utf8(pollId);
    close["poll_event_id"] = utf8(pollEventId);
    close["closed_by"] = textOrNull(closedBy);
    close["closed_at"] = roomtools::timeJson(now);
    return close;
}

ordered_json statusPayload(const QString& taskId, const QString& taskEventId, TaskStatus status,
    const QString& updatedBy, const QDateTime& now)
{
    ordered_json update = ordered_json::object();
    update["type"] = "task_update";
    update["task_id"] = utf8(taskId);
    update["task_event_id"] = utf8(taskEventId);
    update["status"] = taskStatusToString(status);
    update["updated_by"] = utf8(updatedBy);
    update["updated_at"] = roomtools::timeJson(now);
    return update;
}

ordered_json notePayload(const QString& taskId, const QString& taskEventId, const TaskNote& note,
    const QDateTime& now)
{
    ordered_json update = ordered_json::object();
    update["type"] = "task_update";
    update["task_id"] = utf8(taskId);
    update["task_event_id"] = utf8(taskEventId);
    update["note"] = note.toJson();
    update["updated_by"] = utf8(note.authorId);
    update["updated_at"] = roomtools::timeJson(now);
    return update;
}

ordered_json envelope(const char* type, const char* key, ordered_json record)
{
    ordered_json extra = ordered_json::object();
    extra["type"] = type;
    extra[key] = std::move(record);
    return extra;
}

QString pingText(const MatrixTask& task, const QDateTime& now)
{
    QString target = u"Cả nhóm"_s;
    if (task.assigneeName && !task.assigneeName->isEmpty())
        target = u"@"_s + *task.assigneeName;
    return u"🔔 "_s + target + u": Nhắc việc: \""_s + task.title + u"\" (Hạn chót: "_s
        + task.deadlineFormatted(now) + u"). Vui lòng kiểm tra và cập nhật tiến độ!"_s;
}

bool isFinished(TaskStatus status)
{
    return status == TaskStatus::completed || status == TaskStatus::cancelled;
}

// Whether the failure leaves the outcome open: the message may still reach the room.
bool mayStillArrive(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MessageSendException& e) {
        return e.code() == MessageSendException::sendTimeout().code();
    } catch (...) {
        return false;
    }
}

} // namespace

RoomPollsAndTasks::RoomPollsAndTasks(MatrixRoomServiceImpl& service)
    : service_(service)
{
}

QString RoomPollsAndTasks::ownRoomName(const QString& roomId, const QString& userId) const
{
    const auto room = service_.getRoomById(roomId);
    if (!room || userId.isEmpty())
        return {};
    return service_.safeGetUserFromMemory(*room, userId).displayName();
}

void RoomPollsAndTasks::emitRoom(const QString& roomId)
{
    service_.timelines().emitTimeline(roomId, true);
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::send(QString body, QString roomId, ordered_json extra,
    std::function<void()> undo)
{
    const quint64 generation = service_.generation();
    matrix::Client* client = service_.clientOrNull();
    std::exception_ptr failure;
    std::optional<QString> eventId;
    try {
        eventId = co_await service_.sends().sendMessage(body, roomId, std::move(extra));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return eventId;
    const bool current = generation == service_.generation() && client == service_.clientOrNull();
    if (undo && current && !mayStillArrive(failure)) {
        undo();
        emitRoom(roomId);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::sendPoll(MatrixPoll poll, QString roomId)
{
    if (!service_.getRoomById(roomId))
        co_return std::nullopt;
    const QString body = poll.encodeToMessageBody();
    ordered_json extra = envelope("poll", "poll", poll.toJson());
    std::optional<QString> eventId = co_await send(body, roomId, std::move(extra), {});
    co_return eventId;
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::votePoll(QString pollEventId, QString pollId, QString roomId,
    QStringList selectedOptionIds)
{
    if (!service_.getRoomById(roomId))
        co_return std::nullopt;
    const QString voterId = service_.client().userId();
    const QString voterName = voterNameFrom(ownRoomName(roomId, voterId), voterId);
    const QDateTime now = service_.clock().now();

    PollVoteBook& book = service_.timelines().votes();
    const PollVoteBook::VoterRecord before = book.voterRecord(pollId, pollEventId, voterId);
    service_.timelines().recordPollVote(pollId, pollEventId, voterId, voterName, selectedOptionIds, now);

    const QString body = u"🗳️ [POLL_VOTE]: "_s;
    ordered_json vote = votePayload(pollId, pollEventId, voterId, voterName, selectedOptionIds);
    const QString text = body + roomtools::compactText(vote);
    auto undo = [this, before, now] { service_.timelines().votes().restoreVoter(before, now); };
    std::optional<QString> eventId = co_await send(text, roomId, std::move(vote), std::move(undo));
    emitRoom(roomId);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::closePoll(QString pollEventId, QString pollId, QString roomId)
{
    if (!service_.getRoomById(roomId))
        co_return std::nullopt;
    PollVoteBook& book = service_.timelines().votes();
    QStringList newlyClosed;
    for (const QString& key : {pollId, pollEventId}) {
        if (key.isEmpty() || book.isClosed(key, key))
            continue;
        book.markClosed(key);
        newlyClosed.append(key);
    }
    const QString closedBy = service_.client().userId();
    const QDateTime now = service_.clock().now();

    ordered_json close = closePayload(pollId, pollEventId, closedBy, now);
    const QString text = u"🔒 [POLL_CLOSE]: "_s + roomtools::compactText(close);
    auto undo = [this, newlyClosed] {
        for (const QString& key : newlyClosed)
            service_.timelines().votes().unmarkClosed(key);
    };
    std::optional<QString> eventId = co_await send(text, roomId, std::move(close), std::move(undo));
    emitRoom(roomId);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::sendTask(QString roomId, MatrixTask task)
{
    if (!service_.getRoomById(roomId))
        co_return std::nullopt;
    const quint64 generation = service_.generation();
    const QString body = task.encodeToMessageBody();
    ordered_json extra = envelope("task", "task", task.toJson());
    std::optional<QString> eventId = co_await send(body, roomId, std::move(extra), {});
    if (generation != service_.generation())
        co_return eventId;

    const QString userId = service_.client().userId();
    std::optional<QString> ownId;
    std::optional<QString> ownName;
    if (!userId.isEmpty()) {
        ownId = userId;
        ownName = ownRoomName(roomId, userId);
    }
    MatrixTask::Changes changes;
    changes.eventId = eventId.value_or(task.eventId);
    changes.roomId = roomId;
    const MatrixTask sent = task.copyWith(changes);
    service_.tasks().reminderService().scheduleReminder(ownName, ownId, roomId, sent);
    emitRoom(roomId);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::updateTaskStatus(TaskStatus status, QString roomId,
    QString taskEventId, QString taskId)
{
    if (!service_.getRoomById(roomId))
        co_return std::nullopt;
    const QString updater = service_.client().userId();
    const QDateTime now = service_.clock().now();

    RoomTasksAndReminders& tasks = service_.tasks();
    QList<QPair<QString, std::optional<RoomTasksAndReminders::TaskOverlay>>> before;
    for (const QString& key : roomtools::recordKeys(taskId, taskEventId))
        before.append({key, tasks.taskOverlay(key)});
    tasks.recordTaskUpdate(taskId, taskEventId, status, updater, now);
    if (isFinished(status)) {
        TaskReminderService& reminders = tasks.reminderService();
        reminders.cancelReminder(taskId);
        reminders.cancelReminder(taskEventId);
    }

    ordered_json update = statusPayload(taskId, taskEventId, status, updater, now);
    const QString text = u"📋 [TASK_UPDATE]: "_s + roomtools::compactText(update);
    auto undo = [this, before, now, finished = isFinished(status)] {
        for (const auto& [key, overlay] : before)
            service_.tasks().restoreTaskOverlay(key, overlay, now);
        // The task's reminder was ended with the change: the next scan of known tasks sets it again.
        if (finished)
            service_.tasks().scheduleKnownTaskReminders();
    };
    std::optional<QString> eventId = co_await send(text, roomId, std::move(update), std::move(undo));
    emitRoom(roomId);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::addTaskNote(QString text, QString roomId, QString taskEventId,
    QString taskId)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    if (!service_.getRoomById(roomId))
        co_return std::nullopt;
    const QString authorId = service_.client().userId();
    QString authorName = ownRoomName(roomId, authorId);
    if (authorName.isEmpty())
        authorName = u"Tôi"_s;
    const QDateTime now = service_.clock().now();
    const TaskNote note{u"note_"_s + QString::number(now.toMSecsSinceEpoch()), authorId, authorName, trimmed, now};
    service_.tasks().recordTaskNote(taskId, taskEventId, note);

    ordered_json update = notePayload(taskId, taskEventId, note, now);
    const QString body = u"📝 [TASK_UPDATE]: "_s + roomtools::compactText(update);
    auto undo = [this, taskId, taskEventId, noteId = note.id] {
        service_.tasks().forgetTaskNote(taskId, taskEventId, noteId);
    };
    std::optional<QString> eventId = co_await send(body, roomId, std::move(update), std::move(undo));
    emitRoom(roomId);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> RoomPollsAndTasks::pingTaskAssignee(QString roomId, MatrixTask task)
{
    if (!service_.getRoomById(roomId))
        co_return std::nullopt;
    const QString text = pingText(task, service_.clock().now());
    std::optional<QString> eventId = co_await send(text, roomId, nullptr, {});
    co_return eventId;
}

} // namespace zv
