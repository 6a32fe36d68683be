#pragma once

#include "core/matrix/rooms/starred_message.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <vector>

namespace matrix {
class Client;
}

namespace zv {

class MatrixRoomServiceImpl;
struct TimelineMessage;

// Starred and pinned messages.
//
// Stars are private to the user and span every room: the list lives in the account data
// "im.vanu.starred_messages" (newest star first, at most 200), so each device of the account sees it after
// sync. Each entry copies what the starred view shows (room name, sender, the body cut to 500 characters), so
// the view works without loading the rooms; the body of a message of an encrypted room is never copied there,
// since account data is readable by the server. Stars made one after another build on the cached list; a list
// read with elements this version cannot read keeps those elements when it is written back.
//
// Pins are the room state "m.room.pinned_events", shared by every member and guarded by the room's power
// levels. A pin or unpin reads the state from the server just before writing it, and when the state its write
// replaced differs from the list it read (another member or device wrote in between), merges their change in and
// writes again, so pins made at the same moment are kept. Until sync brings the written state back, the room's
// pinned ids are the ones written.
//
// The lists go out through MatrixRoomService::starredMessagesChanged and pinnedEventIdsChanged. Main thread
// only.
class RoomStarsAndPins
{
public:
    static constexpr int kMaxStarred = 200;
    static constexpr int kMaxStarredBody = 500;
    static constexpr const char* kPinnedEventsType = "m.room.pinned_events";

    // Fills the service's pinned-ids hooks.
    explicit RoomStarsAndPins(MatrixRoomServiceImpl& service);

    // -- stars --
    // Stars the message (nothing when it is starred already or nobody is signed in). A failed write is logged,
    // the cached list dropped and re-published from the account data, and the error passed on.
    QCoro::Task<void> starMessage(QString roomId, TimelineMessage message);
    // Removes every entry of that event (nothing when none); failures as starMessage.
    QCoro::Task<void> unstarMessage(QString eventId);
    // True when the message is starred afterwards.
    QCoro::Task<bool> toggleStarMessage(QString roomId, TimelineMessage message);
    bool isMessageStarred(const QString& eventId) const;
    // Keeps the first 200 entries, caches and publishes them at once, then writes the account data.
    QCoro::Task<void> persistStarredMessages(std::vector<StarredMessage> messages);
    // The entry a star of this message stores (the time is the star's).
    StarredMessage buildStarredEntry(const QString& roomId, const TimelineMessage& message, qint64 starredAt) const;

    // -- pins --
    // The room's pinned ids (the ones written until sync caught up); empty for an unknown room.
    QStringList getPinnedEventIds(const QString& roomId) const;
    bool isMessagePinned(const QString& roomId, const QString& eventId) const;
    // Whether the user has joined and may send the pinned-events state; true when the test itself fails.
    bool canPinMessages(const QString& roomId) const;
    // False for a room the client does not hold; MatrixPermissionException below the pin level; true once the
    // id is pinned (at once when it was). Server failures are logged and passed on.
    QCoro::Task<bool> pinMessage(QString roomId, QString eventId);
    QCoro::Task<bool> unpinMessage(QString roomId, QString eventId);
    // True when the id is pinned afterwards.
    QCoro::Task<bool> togglePinMessage(QString roomId, QString eventId);
    // Publishes the room's pinned ids.
    void emitPinnedEvents(const QString& roomId);

    // The account changed: forgets the written pins.
    void reset();

private:
    // The server's pinned list changed as asked; the list written, or none when nothing had to be written.
    QCoro::Task<std::optional<QStringList>> changePins(QString roomId, QString eventId, bool pin);
    QCoro::Task<bool> changePinsOrFail(QString roomId, QString eventId, bool pin);
    QCoro::Task<void> storeStars(std::vector<StarredMessage> list, QString failureLog);
    // Until sync brings the room's pinned state again, its pinned ids are these.
    void rememberWrittenPins(const matrix::Client& client, const QString& roomId, const QStringList& pins);
    // Sync brought new pinned state for these rooms: the written lists give way to it.
    void onPinnedStateSynced(const QSet<QString>& roomIds);

    // A list written before sync brought it back, with the id of the state event it replaced.
    struct WrittenPins
    {
        QStringList ids;
        QString replacedEventId;
    };

    MatrixRoomServiceImpl& service_;
    QHash<QString, WrittenPins> writtenPins_;
};

} // namespace zv
