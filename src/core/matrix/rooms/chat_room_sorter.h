#pragma once

#include "core/matrix/room_service.h"
#include "core/matrix/rooms/room_info.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

namespace zv {

// The one order of room lists: invites first (newest first), then favourites (in their pinned order when the
// options keep it, else newest first), then the other rooms, muted ones last when asked, in the options' mode.
// Every tie ends with the accent-folded title, the title and the room id, so the order never depends on the
// sorting method's stability.
class ChatRoomSorter
{
public:
    // Everything compare() reads of a record, worked out once: the titles, the time and the flags and counts
    // of the rules. A key of owned texts depends on the record alone, so one built with a cached record serves
    // every later sort of that record; sort() itself uses keys that view texts held during that one sort.
    static constexpr int kUnsettledTier = -1;

    template <class Text>
    struct BasicKey
    {
        Text roomId;
        Text title;
        Text foldedTitle;
        // The first characters of the folded title, held in the key itself: most name comparisons end there
        // without reading the title's text. Four characters a word, the first in the top bits, zeros past the
        // title's end: comparing the words as numbers orders the heads as their characters.
        static constexpr qsizetype kHeadLength = 16;
        std::array<quint64, kHeadLength / 4> foldedHead{};
        qint64 time = 0;
        double favouriteOrder = 0.5; // an absent order counts as 0.5
        int unreadCount = 0;
        int highlightCount = 0;
        int unreadBucket = 3;
        // Read by the managed-groups-first mode only, and worked out for it (a group's tier reads the viewer's
        // power level): kUnsettledTier in a key made without it.
        int managementTier = kUnsettledTier;
        bool isInvite = false;
        bool isFavourite = false;
        bool isMuted = false;
        bool isDirect = false;
        bool hasUnread = false;
    };
    using Key = BasicKey<QString>;

    // Negative when `a` goes before `b`, positive when after; zero only for equal ids and titles.
    static int compare(const RoomInfo& a, const RoomInfo& b, const ChatRoomSortOptions& options);
    // The same on keys of the records.
    static int compare(const Key& a, const Key& b, const ChatRoomSortOptions& options);
    // The key of a record, its management tier left unsettled.
    static Key keyOf(const RoomInfo& room);
    // Whether the options order by the management tier, and so need it settled in the keys they compare.
    static bool readsManagementTier(const ChatRoomSortOptions& options);
    // Works out the key's management tier from its record, unless it is known.
    static void settleManagementTier(Key& key, const RoomInfo& room);
    // Sorts in place in compare() order (each record's title and time are worked out once).
    static void sort(std::vector<RoomInfo>& rooms, const ChatRoomSortOptions& options);
    // The order of records whose keys are known: the i-th index names the key that goes i-th. The keys are
    // read, not copied, and must outlive the call; where the options read the tier, it must be settled.
    static std::vector<std::uint32_t> order(const std::vector<const Key*>& keys, const ChatRoomSortOptions& options);
    // Sorts records whose keys are known: keys[i] is the key of rooms[i].
    static void sort(std::vector<RoomInfo>& rooms, std::vector<Key> keys, const ChatRoomSortOptions& options);
    static std::vector<RoomInfo> sorted(std::vector<RoomInfo> rooms, const ChatRoomSortOptions& options)
    {
        sort(rooms, options);
        return rooms;
    }
    // The same records in compare() order, shared; the list itself when it is in that order already.
    static RoomInfoList sorted(const RoomInfoList& rooms, const ChatRoomSortOptions& options);

    // The title the name comparison uses: the resolved title unless it is the fallback; then the trimmed
    // record name when it is not empty and does not start with "!"; else the fallback title.
    static QString effectiveTitle(const RoomInfo& room);
    // The last activity time, else the last message time, else the epoch.
    static QDateTime effectiveTime(const RoomInfo& room);
};

} // namespace zv
