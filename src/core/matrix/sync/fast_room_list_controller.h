#pragma once

#include "core/matrix/sliding_room_list.h"

#include <QHash>
#include <QSet>

namespace zv {

// The fast room list: asks sliding sync for the room list in windows of 50, keeps one placeholder row per room
// id the server named and merges those rows into the library's sorted rooms, each placeholder near the room it
// followed in the server's order until the library holds its room. Any result other than a good answer
// switches it off for good; from then on the merge is the library's list alone.
//
// At most one window is in flight and each window start is asked once in the controller's life; a request
// for the next page while one loads is ignored, not queued. Main thread only. Destroying the controller while
// a window loads drops that window's answer.
class FastRoomListController final : public SlidingRoomListController
{
    Q_OBJECT

public:
    static constexpr int kWindowSize = 50;

    explicit FastRoomListController(SlidingSyncFetch fetch, QObject* parent = nullptr);

    const SlidingRoomListState& state() const override { return state_; }
    bool hasMore() const override;
    void loadInitial() override;
    void loadNextPage() override;
    std::vector<SlidingRoomListItem> mergeSdkRooms(const RoomInfoList& sortedRooms,
        const std::function<bool(const QString& roomId)>& clientHasRoom, bool unreadFirst) const override;

    // The rows the windows loaded so far cover, whatever number of ids came back.
    int nextWindowStart() const { return nextStart_; }

    // Loads the window [start, end]; ends when its answer is in (at once when nothing is asked).
    QCoro::Task<void> loadRange(int start, int end);

private:
    void publish(SlidingRoomListState state);
    void takeWindow(int end, const SlidingSyncResponse& response);

    SlidingSyncFetch fetch_;
    SlidingRoomListState state_;
    // Where each room id stands in the state's rows: made as the windows come in, so that a merge, which runs
    // on every change of the library's list, finds the rows of the listed rooms without indexing anything.
    QHash<QString, int> rowPlaces_;
    QSet<int> requestedStarts_;
    int nextStart_ = 0;
};

} // namespace zv
