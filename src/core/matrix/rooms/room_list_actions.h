#pragma once

#include "platform/matrix/model/room.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace zv {

class MatrixRoomServiceImpl;

// The actions a room's menu, the room list and the room settings offer on one room: its notification level
// (the account's push rules), pinning it at the top of the favourites (the m.favourite tag's order), removing
// it from the favourites, marking it unread, leaving and forgetting it, and whether the user may change its
// name, topic or avatar. Each action updates the room list's caches at once, so the list shows the change
// before the server echoes it. Main thread only.
class RoomListActions
{
public:
    explicit RoomListActions(MatrixRoomServiceImpl& service);

    // True when the level was applied for the current account; a failure puts back the level the account's
    // rules give and answers false.
    QCoro::Task<bool> setNotificationLevel(QString roomId, matrix::PushRuleState level);
    // Pins the room above every other favourite (a room that was none becomes one).
    QCoro::Task<void> movePinnedRoomToTop(QString roomId);
    // Pins a room that is no favourite, un-pins a favourite. Server failures reach the caller.
    QCoro::Task<void> toggleFavorite(QString roomId);
    QCoro::Task<void> markRoomUnread(QString roomId);
    // Leaves and forgets the room; true when it was left for the current account.
    QCoro::Task<bool> leaveRoom(QString roomId);
    // False for unknown and direct rooms; else whether the user may set the name, topic or avatar.
    bool canChangeRoomInfo(const QString& roomId) const;

    // The favourite orders after pinning a room above favourites whose orders are `others` (ascending): one
    // entry when the top order can be halved (0.5 without others), else every room renumbered in [0.1, 0.9),
    // the pinned room first.
    static std::vector<double> pinnedOrders(const std::vector<double>& others);

private:
    QCoro::Task<void> pinRoomAtTop(std::shared_ptr<matrix::Room> room);
    // Whether a result of work started under these generations still belongs to the current account.
    bool isCurrent(quint64 serviceGeneration, qint64 sessionGeneration) const;

    MatrixRoomServiceImpl& service_;
};

} // namespace zv
