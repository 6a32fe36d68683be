#pragma once

#include "core/matrix/rooms/room_info.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class L10n;

// The quick filters of the room lists, in the order of the chips and of the header menu.
enum class QuickRoomFilter { all, unread, direct, groups, pinned, invites };

inline constexpr std::array<QuickRoomFilter, 6> kQuickRoomFilters{QuickRoomFilter::all, QuickRoomFilter::unread,
    QuickRoomFilter::direct, QuickRoomFilter::groups, QuickRoomFilter::pinned, QuickRoomFilter::invites};

// The value's name ("pinned").
QString toString(QuickRoomFilter filter);
// "QuickRoomFilter." followed by the name, for logs.
QString debugText(QuickRoomFilter filter);

// The Vietnamese label the header menu shows in every language.
QString fixedLabel(QuickRoomFilter filter);
// The chip label and the empty-list text in the catalogue's language: Chinese, Vietnamese or Khmer for those
// catalogues, English for any other.
QString localizedLabel(QuickRoomFilter filter, const L10n& l10n);
QString localizedEmptyMessage(QuickRoomFilter filter, const L10n& l10n);

// Whether the room belongs in the list under the filter. Unread means an invite, a room marked unread or one
// with notifications; highlights alone do not count.
bool passesQuickRoomFilter(QuickRoomFilter filter, const RoomInfo& room);

// The two counts shown beside the filters: unread rooms (every invite among them) and invites.
struct QuickRoomFilterCounts
{
    int unread = 0;
    int invites = 0;

    void add(const RoomInfo& room);

    // The counts of the rooms, in one walk. The elements may be records or pointers to records.
    template <class Rooms>
    static QuickRoomFilterCounts from(const Rooms& rooms)
    {
        QuickRoomFilterCounts counts;
        for (const auto& room : rooms)
            counts.add(recordOf(room));
        return counts;
    }

    friend bool operator==(const QuickRoomFilterCounts&, const QuickRoomFilterCounts&) = default;

private:
    static const RoomInfo& recordOf(const RoomInfo& room) { return room; }
    template <class Pointer>
    static const RoomInfo& recordOf(const Pointer& room)
    {
        return *room;
    }
};

// The filters a control offers: all six, but invites only while there is one or it is the current filter (the
// selected value never vanishes).
std::vector<QuickRoomFilter> offeredQuickRoomFilters(QuickRoomFilter current, const QuickRoomFilterCounts& counts);

// The count a chip shows beside its label: the unread count for unread, the invite count for invites.
std::optional<int> quickRoomFilterChipCount(QuickRoomFilter filter, const QuickRoomFilterCounts& counts);

// A count as badges, chips and menu entries write it: "99+" from 100 on.
QString roomCountText(int count);
// The label followed by a space and the count in parentheses when the count is at least 1; the bare label
// otherwise.
QString labelWithRoomCount(const QString& label, std::optional<int> count);

// The snack bar after marking every room read, given the number of rooms marked.
QString markAllRoomsReadResultText(int marked);

} // namespace zv
