#include "core/matrix/sync/fast_room_list_controller.h"

#include "core/matrix/rooms/detached_work.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kSyncingName = u"Đang đồng bộ cuộc trò chuyện"_s;

// Placeholders before any listed room go before the first room that does not belong at the top: invites,
// favourites and, when unread rooms come first, unread rooms keep their places above them.
bool keepsAboveLeadingPlaceholders(const RoomInfo& room, bool unreadFirst)
{
    return room.membership == matrix::Membership::Invite || room.isFavourite || (unreadFirst && room.hasUnread());
}

} // namespace

FastRoomListController::FastRoomListController(SlidingSyncFetch fetch, QObject* parent)
    : SlidingRoomListController(parent), fetch_(std::move(fetch))
{
}

bool FastRoomListController::hasMore() const
{
    return !state_.failed && nextStart_ < state_.serverCount;
}

void FastRoomListController::loadInitial()
{
    runQuietly(loadRange(0, kWindowSize - 1));
}

void FastRoomListController::loadNextPage()
{
    if (!hasMore() || state_.loading)
        return;
    const int start = nextStart_;
    const int end = std::clamp(start + kWindowSize - 1, start, state_.serverCount - 1);
    runQuietly(loadRange(start, end));
}

QCoro::Task<void> FastRoomListController::loadRange(int start, int end)
{
    if (state_.failed || state_.loading || requestedStarts_.contains(start))
        co_return;
    requestedStarts_.insert(start);
    publish({state_.rows, state_.serverCount, true, false});

    const QPointer<FastRoomListController> self(this);
    SlidingSyncResult result;
    try {
        auto asking = fetch_(std::vector<int>{start, end});
        result = co_await std::move(asking);
    } catch (const std::exception& error) {
        result = SlidingSyncResult::failed(QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    if (result.status == SlidingSyncStatus::ok && result.response) {
        takeWindow(end, *result.response);
        co_return;
    }
    publish({state_.rows, state_.serverCount, false, true});
}

void FastRoomListController::takeWindow(int end, const SlidingSyncResponse& response)
{
    std::vector<SlidingRoomListItem> rows = state_.rows;
    rowPlaces_.reserve(qsizetype(rows.size() + response.roomIds.size()));
    for (const QString& roomId : response.roomIds) {
        if (rowPlaces_.contains(roomId))
            continue;
        rowPlaces_.insert(roomId, int(rows.size()));
        const SlidingSyncRoom* room = response.room(roomId);
        QString name = room && room->name ? *room->name : kSyncingName;
        const qint64 notifications = room ? room->notificationCount : 0;
        rows.push_back(SlidingRoomListItem::placeholder(roomId, std::move(name), notifications));
    }
    nextStart_ = end + 1;
    publish({std::move(rows), int(response.count), false, false});
}

void FastRoomListController::publish(SlidingRoomListState state)
{
    state_ = std::move(state);
    emit changed();
}

std::vector<SlidingRoomListItem> FastRoomListController::mergeSdkRooms(const RoomInfoList& sortedRooms,
    const std::function<bool(const QString& roomId)>& clientHasRoom, bool unreadFirst) const
{
    std::vector<SlidingRoomListItem> merged;
    merged.reserve(sortedRooms.size() + (state_.failed ? 0 : state_.rows.size()));
    if (state_.failed) {
        for (const auto& record : sortedRooms.records())
            merged.push_back(SlidingRoomListItem::fromRecord(record));
        return merged;
    }

    // The sorted position of each row's room; -1 for a row whose room the list does not hold.
    const std::vector<SlidingRoomListItem>& rows = state_.rows;
    std::vector<int> listedAt(rows.size(), -1);
    for (int i = 0; i < int(sortedRooms.size()); ++i) {
        if (const auto row = rowPlaces_.constFind(sortedRooms[size_t(i)].roomId); row != rowPlaces_.cend())
            listedAt[size_t(*row)] = i;
    }

    // Each placeholder still waiting for its room, with the sorted position of the listed room it followed
    // (-1: none yet, the leading group), in the server's order.
    std::vector<std::pair<int, const SlidingRoomListItem*>> grouped;
    int anchor = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (listedAt[r] >= 0) {
            anchor = listedAt[r];
            continue;
        }
        if (!clientHasRoom || !clientHasRoom(rows[r].roomId))
            grouped.emplace_back(anchor, &rows[r]);
        // else: the library holds the room but the room service leaves it out of its list
    }
    std::stable_sort(grouped.begin(), grouped.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });

    auto next = grouped.cbegin();
    auto leadingEnd = next;
    while (leadingEnd != grouped.cend() && leadingEnd->first < 0)
        ++leadingEnd;
    bool leadingPlaced = next == leadingEnd;
    const auto placeLeading = [&] {
        for (auto it = grouped.cbegin(); it != leadingEnd; ++it)
            merged.push_back(*it->second);
        leadingPlaced = true;
    };
    next = leadingEnd;
    for (int i = 0; i < int(sortedRooms.size()); ++i) {
        const RoomInfo& room = sortedRooms[size_t(i)];
        if (!leadingPlaced && !keepsAboveLeadingPlaceholders(room, unreadFirst))
            placeLeading();
        merged.push_back(SlidingRoomListItem::fromRecord(sortedRooms.recordAt(size_t(i))));
        for (; next != grouped.cend() && next->first == i; ++next)
            merged.push_back(*next->second);
    }
    if (!leadingPlaced)
        placeLeading();
    return merged;
}

} // namespace zv
