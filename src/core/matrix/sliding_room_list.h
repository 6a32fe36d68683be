#pragma once

#include "core/matrix/room_service.h"
#include "core/matrix/sync/sliding_sync_service.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// One row of the fast room list: a room the library holds (with its record), or a placeholder for a room the
// server named before the library knows it.
struct SlidingRoomListItem
{
    QString roomId;
    // The room's record, shared with the room list it came from; none for a placeholder.
    std::shared_ptr<const RoomInfo> roomInfo;
    // A placeholder's name (the server's, else a stand-in text) and unread notifications.
    QString displayName;
    qint64 notificationCount = 0;

    bool isPlaceholder() const { return !roomInfo; }
    static SlidingRoomListItem placeholder(QString roomId, QString displayName, qint64 notificationCount)
    {
        return {std::move(roomId), nullptr, std::move(displayName), notificationCount};
    }
    static SlidingRoomListItem fromRoomInfo(RoomInfo info)
    {
        return fromRecord(std::make_shared<const RoomInfo>(std::move(info)));
    }
    static SlidingRoomListItem fromRecord(std::shared_ptr<const RoomInfo> record)
    {
        QString id = record->roomId;
        return {std::move(id), std::move(record), {}, 0};
    }

    // Equal ids, names, counts and records; a record shared by both is equal without reading it.
    friend bool operator==(const SlidingRoomListItem& a, const SlidingRoomListItem& b)
    {
        return a.roomId == b.roomId && a.notificationCount == b.notificationCount && a.displayName == b.displayName
            && (a.roomInfo == b.roomInfo || (a.roomInfo && b.roomInfo && *a.roomInfo == *b.roomInfo));
    }
};

struct SlidingRoomListState
{
    std::vector<SlidingRoomListItem> rows;
    int serverCount = 0;
    bool loading = false;
    bool failed = false;

    friend bool operator==(const SlidingRoomListState&, const SlidingRoomListState&) = default;
};

// Loads one window of the room list; the window is {start, end}, both included.
using SlidingSyncFetch = std::function<QCoro::Task<SlidingSyncResult>(std::vector<int> window)>;

// Loads the room list in windows by simplified sliding sync and merges its placeholder rows into the
// library's sorted rooms. Implemented by the sync services; any failure switches it off for good.
class SlidingRoomListController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const SlidingRoomListState& state() const = 0;
    // Not failed and the windows loaded so far cover less than the server's count.
    virtual bool hasMore() const = 0;
    // Loads the first window.
    virtual void loadInitial() = 0;
    // Loads the window after the last one, unless there is no more or a window is loading.
    virtual void loadNextPage() = 0;
    // The rows to show: the real rooms in the given order with the placeholders of rooms the client does not
    // hold yet between them; only the real rooms once the controller failed.
    virtual std::vector<SlidingRoomListItem> mergeSdkRooms(const RoomInfoList& sortedRooms,
        const std::function<bool(const QString& roomId)>& clientHasRoom, bool unreadFirst) const = 0;

signals:
    void changed();
};

using SlidingRoomListControllerFactory = std::function<std::unique_ptr<SlidingRoomListController>(SlidingSyncFetch)>;

} // namespace zv
