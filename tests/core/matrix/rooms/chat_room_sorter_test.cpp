#include "core/matrix/rooms/chat_room_sorter.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// A record named `id` (its explicit name, so its title) with the given facts.
struct Row
{
    const char* id;
    qint64 minute = -1; // activity time in minutes after the epoch; -1 for none
    bool invite = false;
    bool favourite = false;
    std::optional<double> order = std::nullopt;
    bool muted = false;
    int unread = 0;
    int highlight = 0;
    bool direct = false;
    int powerLevel = 0;
    const char* title = nullptr;
};

RoomInfo record(const Row& row)
{
    RoomInfo room;
    room.roomId = QString::fromUtf8(row.id);
    room.explicitRoomName = QString::fromUtf8(row.title ? row.title : row.id);
    room.name = room.explicitRoomName;
    if (row.minute >= 0)
        room.lastActivityTime = QDateTime::fromMSecsSinceEpoch(row.minute * 60'000, Qt::UTC);
    room.membership = row.invite ? matrix::Membership::Invite : matrix::Membership::Join;
    room.isFavourite = row.favourite;
    room.favouriteOrder = row.order;
    room.isMuted = row.muted;
    room.unreadCount = row.unread;
    room.highlightCount = row.highlight;
    room.isUnread = row.unread > 0;
    room.isDirect = row.direct;
    room.ownPowerLevel = row.powerLevel;
    return room;
}

struct SortCase
{
    const char* name;
    ChatRoomSortOptions options;
    std::vector<Row> rows;
    std::vector<const char*> expected;
};

std::ostream& operator<<(std::ostream& out, const SortCase& c)
{
    return out << c.name;
}

class ChatRoomSorterOrder : public ::testing::TestWithParam<SortCase> {};

TEST_P(ChatRoomSorterOrder, SortsAsTheOptionsAsk)
{
    std::vector<RoomInfo> rooms;
    for (const auto& row : GetParam().rows)
        rooms.push_back(record(row));
    ChatRoomSorter::sort(rooms, GetParam().options);
    std::vector<QString> ids;
    for (const auto& room : rooms)
        ids.push_back(room.roomId);
    std::vector<QString> expected;
    for (const char* id : GetParam().expected)
        expected.push_back(QString::fromUtf8(id));
    EXPECT_EQ(ids, expected);

    // compare() agrees with the sorted order pairwise.
    for (std::size_t i = 0; i + 1 < rooms.size(); ++i)
        EXPECT_LT(ChatRoomSorter::compare(rooms[i], rooms[i + 1], GetParam().options), 0) << i;
}

ChatRoomSortOptions options(ChatRoomSortMode mode, bool keepPinned = true, bool deprioritizeMuted = false)
{
    return ChatRoomSortOptions{mode, keepPinned, deprioritizeMuted};
}

INSTANTIATE_TEST_SUITE_P(Table, ChatRoomSorterOrder, ::testing::Values(
    SortCase{"InvitesFirstNewestThenByTitleWhateverElse", options(ChatRoomSortMode::latestActivity),
        {{.id = "plain", .minute = 50}, {.id = "invOld", .minute = 1, .invite = true, .favourite = true},
            {.id = "invNew", .minute = 9, .invite = true, .muted = true}, {.id = "fav", .minute = 2, .favourite = true}},
        {"invNew", "invOld", "fav", "plain"}},
    SortCase{"FavouritesKeepTheirOrderWithoutAnOrderCountingAsHalf", options(ChatRoomSortMode::latestActivity),
        {{.id = "f06", .minute = 9, .favourite = true, .order = 0.6}, {.id = "fNone", .minute = 1, .favourite = true},
            {.id = "f04", .minute = 2, .favourite = true, .order = 0.4}},
        {"f04", "fNone", "f06"}},
    SortCase{"FavouritesFollowActivityWhenThePinnedOrderIsNotKept",
        options(ChatRoomSortMode::latestActivity, false),
        {{.id = "f06", .minute = 9, .favourite = true, .order = 0.6}, {.id = "fNone", .minute = 1, .favourite = true},
            {.id = "f04", .minute = 2, .favourite = true, .order = 0.4}},
        {"f06", "f04", "fNone"}},
    SortCase{"MutedGroupsGoBelowUnmutedOnesButAMutedFavouriteStaysPinned",
        options(ChatRoomSortMode::latestActivity, true, true),
        {{.id = "mutedNew", .minute = 9, .muted = true}, {.id = "old", .minute = 1},
            {.id = "mutedFav", .minute = 0, .favourite = true, .muted = true}},
        {"mutedFav", "old", "mutedNew"}},
    SortCase{"LatestActivityPutsRoomsWithoutTimeLastAndUnreadBreaksTimeTies",
        options(ChatRoomSortMode::latestActivity),
        {{.id = "none"}, {.id = "read", .minute = 5}, {.id = "unread", .minute = 5, .unread = 1},
            {.id = "more", .minute = 5, .unread = 3}, {.id = "new", .minute = 6}},
        {"new", "more", "unread", "read", "none"}},
    SortCase{"UnreadFirstBucketsHighlightsThenUnmutedThenMutedUnreadThenRead",
        options(ChatRoomSortMode::unreadFirst),
        {{.id = "read", .minute = 9}, {.id = "mutedUnread", .minute = 8, .muted = true, .unread = 2},
            {.id = "unread", .minute = 1, .unread = 1}, {.id = "mutedHighlight", .minute = 0, .muted = true, .highlight = 1}},
        {"mutedHighlight", "unread", "mutedUnread", "read"}},
    SortCase{"DirectFirstThenNewest", options(ChatRoomSortMode::directFirst),
        {{.id = "group", .minute = 9}, {.id = "dmOld", .minute = 1, .direct = true}, {.id = "dmNew", .minute = 2, .direct = true}},
        {"dmNew", "dmOld", "group"}},
    SortCase{"ManagedGroupsByTierAndADirectRoomIsNeverManaged", options(ChatRoomSortMode::managedGroupsFirst),
        {{.id = "dmAdmin", .minute = 9, .direct = true, .powerLevel = 100}, {.id = "mod", .minute = 1, .powerLevel = 50},
            {.id = "admin", .minute = 0, .powerLevel = 100}, {.id = "member", .minute = 8}},
        {"admin", "mod", "dmAdmin", "member"}},
    SortCase{"AlphabeticalFoldsAccentsThenComparesCodeUnitsThenIds", options(ChatRoomSortMode::alphabetical),
        {{.id = "!b", .minute = 9, .title = "Ánh"}, {.id = "!c", .title = "anh"}, {.id = "!a", .title = "anh"},
            {.id = "!d", .title = "Bảo"}},
        {"!a", "!c", "!b", "!d"}},
    SortCase{"LongTitlesCompareBeyondTheirFirstSixteenCharacters", options(ChatRoomSortMode::alphabetical),
        {{.id = "!1", .title = "Phòng dự án số 12 B"}, {.id = "!2", .title = "Phòng dự án số 12 A"},
            {.id = "!3", .title = "Phòng dự án số 1"}, {.id = "!4", .title = "Phòng dự án số 12"},
            {.id = "!5", .title = "Phòng dự án"}},
        {"!5", "!3", "!4", "!2", "!1"}},
    // Two records of one room in one list (a row and its newer copy): each sorts under its own title.
    SortCase{"OneRoomTwiceSortsUnderEachOfItsTitles", options(ChatRoomSortMode::alphabetical),
        {{.id = "!same", .title = "Zeta"}, {.id = "!other", .title = "Minh"}, {.id = "!same", .title = "Anh"}},
        {"!same", "!other", "!same"}}));

TEST(ChatRoomSorter, EffectiveTimeFallsBackToTheMessageTimeThenTheEpoch)
{
    RoomInfo room;
    EXPECT_EQ(ChatRoomSorter::effectiveTime(room).toMSecsSinceEpoch(), 0);
    room.lastMessageTime = QDateTime::fromMSecsSinceEpoch(5000);
    EXPECT_EQ(ChatRoomSorter::effectiveTime(room).toMSecsSinceEpoch(), 5000);
    room.lastActivityTime = QDateTime::fromMSecsSinceEpoch(3000);
    EXPECT_EQ(ChatRoomSorter::effectiveTime(room).toMSecsSinceEpoch(), 3000);
}

TEST(ChatRoomSorter, EffectiveTitleSkipsARecordNameThatIsARoomId)
{
    RoomInfo room;
    room.roomId = u"!x:server"_s;
    room.name = u"!x:server"_s;
    EXPECT_EQ(ChatRoomSorter::effectiveTitle(room), u"Nhóm trò chuyện"_s);
    room.name = u"  Phòng họp "_s;
    EXPECT_EQ(ChatRoomSorter::effectiveTitle(room), u"Phòng họp"_s);
}

} // namespace
} // namespace zv
