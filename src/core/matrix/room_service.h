#pragma once

#include "core/matrix/matrix_task.h"
#include "core/matrix/rooms/chat_room_sort_options.h"
#include "core/matrix/rooms/room_info.h"
#include "core/matrix/rooms/room_info_list.h"
#include "core/matrix/rooms/starred_message.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace matrix {
class Room;
}

namespace zv {

class RoomTimelines;

// A request to show one message of a room: the open timeline scrolls to it (or opens the thread's view at
// it); message-search hits fill in the search text.
struct JumpToEventTarget
{
    QString roomId;
    QString eventId;
    std::optional<QString> threadRootId;
    std::optional<QString> searchQuery;

    friend bool operator==(const JumpToEventTarget&, const JumpToEventTarget&) = default;
};

// A message found by its event id among what the client keeps locally, with the room that holds it.
struct LocatedMessage
{
    QString roomId;
    TimelineMessage message;
};

// The process-wide room and message service of the signed-in account, as the session providers read it.
// Implemented by the room service. Every list it hands out is a copy, but for the room list, whose records never
// change once made and are shared; every stream is a getter (the current value) plus a signal (each later value).
class MatrixRoomService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The joined and invited rooms; empty when not signed in.
    virtual std::vector<RoomInfo> getRooms() const = 0;
    // The same rooms as one shared list, as the room list stream hands them out: copying it copies no record.
    virtual RoomInfoList roomList() const { return RoomInfoList(getRooms()); }
    // One room's record; none when not signed in, for an empty id or an unknown room.
    virtual std::optional<RoomInfo> getRoomInfoById(const QString& roomId) const = 0;
    // The library's room object; null without a client or for an unknown room. Never throws.
    virtual std::shared_ptr<matrix::Room> getRoomById(const QString& roomId) const = 0;
    // Sets up the sync listeners that feed roomListEmitted, when they are not set up yet.
    virtual void ensureRoomListListening() = 0;
    // The rooms in the order the options ask for (the one comparator of room lists).
    virtual std::vector<RoomInfo> sortRooms(std::vector<RoomInfo> rooms, const ChatRoomSortOptions& options) const = 0;
    // sortRooms on a shared list: the same records in the options' order, none of them copied.
    virtual RoomInfoList sortRoomList(const RoomInfoList& rooms, const ChatRoomSortOptions& options) const
    {
        return RoomInfoList(sortRooms(rooms.toVector(), options));
    }
    // The order of the lists this service emits. It outlives account switches: the holder of the signed-in
    // user's choice hands it over when that choice loads and on every change. A different order re-sorts and
    // re-emits the list at once when `emit` is set and someone is signed in.
    virtual ChatRoomSortOptions sortOptions() const = 0;
    virtual void setSortOptions(const ChatRoomSortOptions& options, bool emit = true) = 0;

    virtual std::vector<StarredMessage> starredMessages() const = 0;
    virtual std::vector<StarredMessage> getStarredMessagesInRoom(const QString& roomId) const = 0;
    virtual QStringList pinnedEventIds(const QString& roomId) const = 0;

    // The id of the user's personal saved-messages room ("Cloud của tôi"), created when the account has none.
    // Fails with "Matrix client not initialized" while nobody is signed in.
    virtual QCoro::Task<QString> getOrCreateSelfChatRoom() = 0;

    // A new group (private or public) with its invitations and avatar; the new room's id. A service that cannot
    // create rooms refuses with std::logic_error.
    virtual QCoro::Task<QString> createGroup(std::optional<QByteArray> /*avatarBytes*/,
        std::optional<QString> /*avatarFileName*/, bool /*enableEncryption*/, QStringList /*invites*/,
        bool /*isPublic*/, std::optional<QString> /*name*/, std::optional<QString> /*topic*/)
    {
        throw std::logic_error("This room service cannot create groups");
    }
    // Copies the message of the source room into the target room as a new message of the user; the new event's
    // id. Fails with the send's error; a service that cannot send refuses with std::logic_error.
    virtual QCoro::Task<QString> forwardMessage(QString /*sourceRoomId*/, QString /*targetRoomId*/,
        TimelineMessage /*message*/)
    {
        throw std::logic_error("This room service cannot forward messages");
    }
    // Records the task's new status at once and sends the task update message; the room's messages are re-emitted.
    // The update's event id, or none when the client does not hold the room. A service that cannot send refuses
    // with std::logic_error.
    virtual QCoro::Task<std::optional<QString>> updateTaskStatus(TaskStatus /*status*/, QString /*roomId*/,
        QString /*taskEventId*/, QString /*taskId*/)
    {
        throw std::logic_error("This room service cannot update tasks");
    }
    // Records a progress note on the task at once and sends the note message; the note is trimmed. The note's
    // event id, or none for a blank note or when the client does not hold the room. A service that cannot send
    // refuses with std::logic_error.
    virtual QCoro::Task<std::optional<QString>> addTaskNote(QString /*text*/, QString /*roomId*/,
        QString /*taskEventId*/, QString /*taskId*/)
    {
        throw std::logic_error("This room service cannot update tasks");
    }
    // Sends a plain-text reminder about the task into its room; the reminder's event id, or none when the
    // client does not hold the room. A service that cannot send refuses with std::logic_error.
    virtual QCoro::Task<std::optional<QString>> pingTaskAssignee(QString /*roomId*/, MatrixTask /*task*/)
    {
        throw std::logic_error("This room service cannot send reminders");
    }
    // Every task of every joined room that is not a space, with its updates folded in and its room set: open
    // tasks first, by due date (earliest first, undated ones newest first), then completed ones. Empty when
    // nobody is signed in; never fails.
    virtual std::vector<MatrixTask> getAllTasksAcrossRooms() { return {}; }
    // The message of that event id as the rooms the client holds keep it locally (built lists, open timelines,
    // the store), never asking the server; none when no room holds it as a message, or when nobody is signed in.
    virtual std::optional<LocatedMessage> findLocalMessage(const QString& /*eventId*/) const
    {
        return std::nullopt;
    }
    // Decrypts the open rooms' timelines again after room keys were restored; a service without timelines
    // has nothing to do.
    virtual QCoro::Task<void> reloadActiveTimelinesAfterKeyRestore() { co_return; }

    // Drops every per-account cache, timeline, stream and pending work; re-attaches the client listeners when
    // asked.
    virtual void resetForNewAccount(bool rebindListeners = true) = 0;

    // The open rooms' timelines, their message streams and leases; null when this service keeps none.
    virtual RoomTimelines* roomTimelines() const { return nullptr; }

    // A message body (plain text or HTML with reply fallbacks) as one clean notification line; "Bạn có tin
    // nhắn mới" when nothing is left. Pure; also used by the notification service and thread previews.
    static QString formatNotificationBody(const QString& text);

signals:
    void roomListEmitted(const zv::RoomInfoList& rooms);
    void starredMessagesChanged(const std::vector<zv::StarredMessage>& messages);
    void pinnedEventIdsChanged(const QString& roomId, const QStringList& eventIds);
};

} // namespace zv
