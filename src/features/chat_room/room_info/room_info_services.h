#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace zv {

// How the room's push rule lets its messages notify.
enum class RoomNotifyState { notify, mentionsOnly, dontNotify };

// What the room info sheet and its actions need of the room service, the threads and the Matrix session. The
// application connects it to the process's services; tests give a fake. Main thread only.
class RoomInfoServices
{
public:
    virtual ~RoomInfoServices() = default;

    // Whether the process-wide room service exists; it is never created from here.
    virtual bool roomServiceExists() const = 0;
    // The personal saved-messages room: a joined room whose only participant is the signed-in user (never told
    // by its name, which others in a room can set).
    virtual bool isPersonalRoom(const QString& roomId) const = 0;
    // Threads of the room with replies the user has not opened.
    virtual int unreadThreadCount(const QString& roomId) const = 0;
    // Marks the room read up to its newest event, thread replies included, even when it was marked before;
    // whether the marking ran (false: skipped or refused, which the service logs).
    virtual QCoro::Task<bool> markAsRead(QString roomId) = 0;
    // Marks every thread of the room as opened. Throws what fails.
    virtual QCoro::Task<void> markAllThreadsOpened(QString roomId) = 0;
    // Leaves and forgets the room; whether it was left for the current account. Throws what fails unexpectedly.
    virtual QCoro::Task<bool> leaveRoom(QString roomId) = 0;
    // The Matrix session's generation: another value means the account changed.
    virtual qint64 sessionGeneration() const = 0;
    // The room's push-rule state; none when the client does not hold the room.
    virtual std::optional<RoomNotifyState> notifyState(const QString& roomId) const
    {
        Q_UNUSED(roomId);
        return std::nullopt;
    }
    // Changes the room's push rule on the server. Throws what fails.
    virtual QCoro::Task<void> setNotifyState(QString roomId, RoomNotifyState state)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(state);
        throw std::logic_error("notification settings are not connected");
    }
};

} // namespace zv
