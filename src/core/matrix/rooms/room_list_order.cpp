// The room list as the service hands it out: the cached records themselves, shared, in the order of the sort
// options. A list follows the one before it by placing only the rows that changed: the order is total, so the
// rows that stayed keep their order among themselves and each new row has exactly one place among them.

#include "core/matrix/rooms/chat_room_sorter.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_state.h"

#include <algorithm>

namespace zv {

namespace {

// Beyond this many new rows one sort of the whole list costs less than placing each of them.
constexpr std::size_t kMostRowsPlaced = 64;

} // namespace

RoomInfoList MatrixRoomServiceImpl::roomList() const
{
    return orderedList(listedRecords(RoomListFilter::all));
}

RoomInfoList MatrixRoomServiceImpl::sortRoomList(const RoomInfoList& rooms, const ChatRoomSortOptions& options) const
{
    auto& listed = list_->listed;
    if (listed.valid && rooms.isSameList(listed.list)) {
        if (options == listed.options)
            return rooms;
        auto& resorted = list_->resorted;
        if (!resorted.valid || resorted.listing != listed.listing || !(resorted.options == options))
            resorted = ordered(listed.rows, options, listed.listing);
        return resorted.list;
    }
    if (list_->resorted.valid && rooms.isSameList(list_->resorted.list) && options == list_->resorted.options)
        return rooms;
    return ChatRoomSorter::sorted(rooms, options);
}

MatrixRoomServiceImpl::OrderedRecords MatrixRoomServiceImpl::ordered(const std::vector<std::shared_ptr<CachedRecord>>& rows,
    const ChatRoomSortOptions& options, quint64 listing)
{
    std::vector<const ChatRoomSorter::Key*> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows)
        keys.push_back(&row->keyFor(options));
    OrderedRecords result{true, options, {}, {}, listing};
    result.rows.reserve(rows.size());
    for (const auto index : ChatRoomSorter::order(keys, options))
        result.rows.push_back(rows[index]);
    result.list = sharedList(result.rows);
    return result;
}

RoomInfoList MatrixRoomServiceImpl::sharedList(const std::vector<std::shared_ptr<CachedRecord>>& rows)
{
    std::vector<RoomInfoList::Record> records;
    records.reserve(rows.size());
    // Each record lives as long as its cache entry does, or the last list that holds it.
    for (const auto& row : rows)
        records.emplace_back(row, &row->info);
    return RoomInfoList(std::move(records));
}

RoomInfoList MatrixRoomServiceImpl::orderedList(std::vector<std::shared_ptr<CachedRecord>> rows) const
{
    auto& state = *list_;
    // The list this one follows: the last one in these options, when it was made from the last listing.
    const OrderedRecords* previous = nullptr;
    if (state.listed.valid && state.listed.options == sortOptions_)
        previous = &state.listed;
    else if (state.resorted.valid && state.resorted.listing == state.listed.listing
        && state.resorted.options == sortOptions_)
        previous = &state.resorted;

    const quint64 previousListing = state.listed.valid ? state.listed.listing : 0;
    const quint64 listing = ++state.listings;
    std::vector<std::shared_ptr<CachedRecord>> added;
    for (const auto& row : rows) {
        if (!previous || row->listing != previousListing)
            added.push_back(row);
        row->listing = listing;
    }

    OrderedRecords next;
    if (!previous || added.size() > kMostRowsPlaced) {
        next = ordered(rows, sortOptions_, listing);
    } else {
        next = OrderedRecords{true, sortOptions_, {}, {}, listing};
        next.rows.reserve(rows.size());
        for (const auto& row : previous->rows) {
            if (row->listing == listing)
                next.rows.push_back(row);
        }
        if (added.empty() && next.rows.size() == previous->rows.size()) {
            next.list = previous->list; // the same rows in the same order: the same list
        } else {
            for (auto& row : added) {
                const auto at = std::upper_bound(next.rows.begin(), next.rows.end(), row,
                    [this](const auto& a, const auto& b) {
                        return ChatRoomSorter::compare(a->keyFor(sortOptions_), b->keyFor(sortOptions_),
                                   sortOptions_) < 0;
                    });
                next.rows.insert(at, std::move(row));
            }
            next.list = sharedList(next.rows);
        }
    }
    state.listed = std::move(next);
    return state.listed.list;
}

} // namespace zv
