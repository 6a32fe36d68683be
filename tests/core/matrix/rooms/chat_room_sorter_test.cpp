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
    bool marked = false; // marked unread without a count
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
    room.isUnread = row.unread > 0 || row.marked;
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
    SortCase{"EqualPinnedOrdersFallToNewestThenTitle", options(ChatRoomSortMode::alphabetical),
        {{.id = "b", .minute = 1, .favourite = true, .order = 0.3}, {.id = "c", .minute = 2, .favourite = true, .order = 0.3},
            {.id = "a", .minute = 1, .favourite = true, .order = 0.3}},
        {"c", "a", "b"}},
    // The mode does not reach the pinned group: alphabetical would put "a" first.
    SortCase{"FavouritesIgnoreTheModeAndTheMutedRule", options(ChatRoomSortMode::alphabetical, false, true),
        {{.id = "a", .minute = 1, .favourite = true}, {.id = "z", .minute = 5, .favourite = true, .muted = true}},
        {"z", "a"}},
    SortCase{"LatestActivityCountsAHighlightOrAMarkAsSomethingUnread", options(ChatRoomSortMode::latestActivity),
        {{.id = "a", .minute = 5}, {.id = "b", .minute = 5, .highlight = 1}, {.id = "c", .minute = 5, .marked = true}},
        {"b", "c", "a"}},
    SortCase{"UnreadFirstPutsMarkedRoomsInTheUnreadBuckets", options(ChatRoomSortMode::unreadFirst),
        {{.id = "read", .minute = 9}, {.id = "mutedMarked", .minute = 8, .muted = true, .marked = true},
            {.id = "marked", .minute = 1, .marked = true}},
        {"marked", "mutedMarked", "read"}},
    SortCase{"UnreadFirstTiesGoToNewestThenHighlightsThenCounts", options(ChatRoomSortMode::unreadFirst),
        {{.id = "few", .minute = 3, .unread = 1}, {.id = "many", .minute = 3, .unread = 7},
            {.id = "new", .minute = 4, .unread = 1}, {.id = "hlOne", .minute = 3, .highlight = 1},
            {.id = "hlTwo", .minute = 3, .highlight = 2}},
        {"hlTwo", "hlOne", "new", "many", "few"}},
    SortCase{"ManagedGroupsModeratorsBelowAdminsAboveMembers", options(ChatRoomSortMode::managedGroupsFirst),
        {{.id = "pl49", .minute = 9, .powerLevel = 49}, {.id = "pl99", .minute = 1, .powerLevel = 99},
            {.id = "pl50", .minute = 0, .powerLevel = 50}, {.id = "pl150", .minute = 0, .powerLevel = 150}},
        {"pl150", "pl99", "pl50", "pl49"}},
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

TEST(ChatRoomSorter, TimesCompareAsInstantsWhateverTheirZone)
{
    RoomInfo hanoi = record({.id = "hanoi"});
    RoomInfo utc = record({.id = "utc"});
    // 10:00 in UTC+7 is 03:00 UTC: the UTC room at 04:00 is newer although its clock reads earlier.
    hanoi.lastActivityTime = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 7 * 3600);
    utc.lastActivityTime = QDateTime(QDate(2026, 3, 1), QTime(4, 0), Qt::UTC);
    EXPECT_LT(ChatRoomSorter::compare(utc, hanoi, ChatRoomSortOptions{}), 0);
    EXPECT_GT(ChatRoomSorter::compare(hanoi, utc, ChatRoomSortOptions{}), 0);
    EXPECT_EQ(ChatRoomSorter::compare(hanoi, hanoi, ChatRoomSortOptions{}), 0);
}

TEST(ChatRoomSorter, SortedLeavesTheGivenListAlone)
{
    const std::vector<RoomInfo> rooms{record({.id = "b"}), record({.id = "a"})};
    const std::vector<RoomInfo> copy = rooms;
    const auto sorted = ChatRoomSorter::sorted(rooms, ChatRoomSortOptions{ChatRoomSortMode::alphabetical});
    EXPECT_EQ(rooms, copy);
    EXPECT_EQ(sorted.front().roomId, u"a"_s);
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
