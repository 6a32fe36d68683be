#pragma once

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zv {

class MatrixRoomServiceImpl;

// Polls and tasks as room messages: each is an ordinary m.text message whose body starts with a line any
// client can show and carries a JSON payload after a marker; the payload is repeated as extra keys of the
// content. The seven messages:
//
//   poll          "📊 [POLL_DATA]: " + {"type":"poll","poll":…}          extra keys type, poll
//   vote          "🗳️ [POLL_VOTE]: " + {"type":"poll_vote",…}            extra keys: the payload's
//   closing       "🔒 [POLL_CLOSE]: " + {"type":"poll_close",…}          extra keys: the payload's
//   task          "📋 [NHIỆM VỤ]: " + three lines + "[TASK_DATA]: " + …  extra keys type, task
//   status        "📋 [TASK_UPDATE]: " + {"type":"task_update",…}        extra keys: the payload's
//   note          "📝 [TASK_UPDATE]: " + {"type":"task_update",…}        extra keys: the payload's
//   ping          "🔔 @<assignee>: Nhắc việc: "<title>" (Hạn chót: …). …"  no extra keys
//
// JSON is compact, in the key order written, times local ISO 8601. Every message goes through the echo-first
// send path (RoomSends::sendMessage): one send per room, 30 s limit, its refusals reach the caller.
//
// A vote, a closing, a status change and a note are recorded locally before the message goes, so the card
// shows them at once; when the send fails they are taken back (and the room re-emitted), except on
// SEND_TIMEOUT, whose message may still arrive. Each operation answers none, sending and recording nothing,
// for a room the client does not hold; otherwise the new event's id. Main thread only.
class RoomPollsAndTasks
{
public:
    explicit RoomPollsAndTasks(MatrixRoomServiceImpl& service);

    QCoro::Task<std::optional<QString>> sendPoll(MatrixPoll poll, QString roomId);
    // The user's choice (an empty list withdraws the vote), named by the user's display name in the room.
    QCoro::Task<std::optional<QString>> votePoll(QString pollEventId, QString pollId, QString roomId,
        QStringList selectedOptionIds);
    QCoro::Task<std::optional<QString>> closePoll(QString pollEventId, QString pollId, QString roomId);
    // Sends the task and hands it, with its new event id and the room, to the task reminders.
    QCoro::Task<std::optional<QString>> sendTask(QString roomId, MatrixTask task);
    // Completed and cancelled end the task's reminder under its id and its event id.
    QCoro::Task<std::optional<QString>> updateTaskStatus(TaskStatus status, QString roomId, QString taskEventId,
        QString taskId);
    // The note trimmed; none for a note of white space only.
    QCoro::Task<std::optional<QString>> addTaskNote(QString text, QString roomId, QString taskEventId,
        QString taskId);
    // A plain-text reminder to the assignee (or the whole group), with the task's deadline text.
    QCoro::Task<std::optional<QString>> pingTaskAssignee(QString roomId, MatrixTask task);
    // The user's display name in the room as its member state gives it; empty without the room.
    QString ownRoomName(const QString& roomId, const QString& userId) const;

private:
    // Sends the body with the extra keys. On a failure other than SEND_TIMEOUT, `undo` runs (while the account
    // is the one the send started under) and the room is re-emitted before the failure goes on to the caller.
    QCoro::Task<std::optional<QString>> send(QString body, QString roomId, nlohmann::ordered_json extra,
        std::function<void()> undo);
    // The room's messages rebuilt at once.
    void emitRoom(const QString& roomId);

    MatrixRoomServiceImpl& service_;
};

} // namespace zv
