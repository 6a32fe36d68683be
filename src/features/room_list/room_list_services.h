#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

class QWidget;

namespace zv {

// What the room list screens ask of the room service beyond the providers they read: the read state and the
// room list actions of one room. The application connects it to the one room service of the process.
class RoomListServices
{
public:
    virtual ~RoomListServices() = default;

    // Marks the room read including thread replies; nobody waits for it, and its failure stays inside.
    virtual void markAsReadInBackground(const QString& roomId) = 0;
    // Marks the room read (its markers and receipts), thread replies included, even when it looks read.
    virtual QCoro::Task<void> markAsRead(QString roomId) = 0;
    // Marks every unread joined room read; the number of rooms marked.
    virtual QCoro::Task<int> markAllRoomsAsRead() = 0;
    virtual QCoro::Task<void> markRoomUnread(QString roomId) = 0;
    virtual QCoro::Task<void> toggleFavorite(QString roomId) = 0;
    virtual QCoro::Task<void> movePinnedRoomToTop(QString roomId) = 0;
    // Turns the room's notifications off (muted) or back on; true when the level was applied.
    virtual QCoro::Task<bool> setMuted(QString roomId, bool muted) = 0;
    // Leaves and forgets the room; true when it was left.
    virtual QCoro::Task<bool> leaveRoom(QString roomId) = 0;
    // Starts the sync again after a failure, without waiting for it.
    virtual void startSyncManually() = 0;
    // The ids of the rooms a space holds; empty without a room service.
    virtual QSet<QString> roomIdsInSpace(const QString& spaceId) const
    {
        Q_UNUSED(spaceId);
        return {};
    }
    // Shows the accounts saved on this device over `context` (the header's own avatar).
    virtual void showAccountSwitcher(QWidget* /*context*/) {}
};

} // namespace zv
