// The fast room list: windows asked one at a time and once each, placeholders per room id, the switch-off on
// any failure, and where the merge puts placeholders among the library's sorted rooms.
#include "core/matrix/sync/fast_room_list_controller.h"

#include "tests/support/case_names.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

// Answers each window with the next scripted result once the test opens the gate.
class ScriptedWindows : public QObject
{
    Q_OBJECT

public:
    std::vector<std::vector<int>> asked;
    std::deque<SlidingSyncResult> answers;
    bool held = false;

    SlidingSyncFetch fetch()
    {
        return [this](std::vector<int> window) { return answer(std::move(window)); };
    }
    void open() { emit opened(); }

signals:
    void opened();

private:
    QCoro::Task<SlidingSyncResult> answer(std::vector<int> window)
    {
        asked.push_back(window);
        if (held)
            co_await qCoro(this, &ScriptedWindows::opened);
        if (answers.empty())
            co_return SlidingSyncResult::failed(u"nothing scripted"_s);
        SlidingSyncResult next = answers.front();
        answers.pop_front();
        co_return next;
    }
};

SlidingSyncResult window(qint64 count, std::vector<QString> ids, std::map<QString, SlidingSyncRoom> rooms = {})
{
    SlidingSyncResponse response;
    response.pos = u"p"_s;
    response.count = count;
    response.roomIds = std::move(ids);
    response.rooms = std::move(rooms);
    return SlidingSyncResult::ok(std::move(response));
}

std::vector<QString> idsOf(const std::vector<SlidingRoomListItem>& rows)
{
    std::vector<QString> ids;
    for (const SlidingRoomListItem& row : rows)
        ids.push_back(row.isPlaceholder() ? u"~"_s + row.roomId : row.roomId);
    return ids;
}

TEST(FastRoomListWindows, ACountOf120IsAskedInThreeWindowsOneAtATime)
{
    ScriptedWindows server;
    server.held = true;
    server.answers = {window(120, {u"!a"_s}), window(120, {u"!b"_s}), window(120, {u"!c"_s})};
    FastRoomListController controller(server.fetch());

    controller.loadInitial();
    EXPECT_TRUE(controller.state().loading);
    controller.loadNextPage();
    controller.loadInitial();
    EXPECT_EQ(server.asked.size(), 1u) << "nothing is queued behind a window in flight";
    server.open();
    ASSERT_TRUE(waitUntil([&] { return !controller.state().loading; }));
    EXPECT_TRUE(controller.hasMore());

    for (int page = 0; page < 2; ++page) {
        controller.loadNextPage();
        controller.loadNextPage();
        server.open();
        ASSERT_TRUE(waitUntil([&] { return !controller.state().loading; }));
    }
    EXPECT_EQ(server.asked, (std::vector<std::vector<int>>{{0, 49}, {50, 99}, {100, 119}}));
    EXPECT_FALSE(controller.hasMore());
    EXPECT_EQ(controller.nextWindowStart(), 120);
    EXPECT_EQ(idsOf(controller.state().rows), (std::vector<QString>{u"~!a"_s, u"~!b"_s, u"~!c"_s}));

    controller.loadNextPage();
    controller.loadInitial();
    EXPECT_EQ(server.asked.size(), 3u) << "no window start is asked twice";
}

TEST(FastRoomListWindows, PlaceholdersTakeTheServersNamesOnceEach)
{
    ScriptedWindows server;
    server.answers = {window(60, {u"!a"_s, u"!b"_s, u"!a"_s}, {{u"!a"_s, SlidingSyncRoom{u"Nhóm A"_s, 5}}}),
        window(60, {u"!b"_s, u"!c"_s})};
    FastRoomListController controller(server.fetch());
    runTask(controller.loadRange(0, 49));
    runTask(controller.loadRange(50, 59));

    const auto& rows = controller.state().rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], SlidingRoomListItem::placeholder(u"!a"_s, u"Nhóm A"_s, 5));
    EXPECT_EQ(rows[1], SlidingRoomListItem::placeholder(u"!b"_s, u"Đang đồng bộ cuộc trò chuyện"_s, 0));
    EXPECT_EQ(rows[2].roomId, u"!c"_s);
    EXPECT_EQ(controller.state().serverCount, 60);
}

TEST(FastRoomListWindows, ACountOf30LeavesNoNextPage)
{
    ScriptedWindows server;
    server.answers = {window(30, {u"!a"_s})};
    FastRoomListController controller(server.fetch());
    runTask(controller.loadRange(0, 49));
    EXPECT_FALSE(controller.hasMore());
    controller.loadNextPage();
    EXPECT_EQ(server.asked.size(), 1u);
}

struct FailureCase
{
    const char* what;
    SlidingSyncResult result;
};

class FastRoomListFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FastRoomListFailure, SwitchesTheListOffForGoodAndKeepsTheRows)
{
    ScriptedWindows server;
    server.answers = {window(200, {u"!a"_s}), GetParam().result, window(200, {u"!b"_s})};
    FastRoomListController controller(server.fetch());
    runTask(controller.loadRange(0, 49));
    int changes = 0;
    QObject::connect(&controller, &SlidingRoomListController::changed, [&] { ++changes; });
    runTask(controller.loadRange(50, 99));

    EXPECT_EQ(changes, 2) << "loading, then failed";
    EXPECT_TRUE(controller.state().failed);
    EXPECT_FALSE(controller.state().loading);
    EXPECT_EQ(idsOf(controller.state().rows), (std::vector<QString>{u"~!a"_s}));
    EXPECT_EQ(controller.state().serverCount, 200);
    EXPECT_FALSE(controller.hasMore());
    runTask(controller.loadRange(100, 149));
    EXPECT_EQ(server.asked.size(), 2u) << "failed is final";
}

INSTANTIATE_TEST_SUITE_P(Table, FastRoomListFailure, ::testing::Values(
    FailureCase{"unsupported", SlidingSyncResult::unsupported(u"máy chủ không có endpoint"_s)},
    FailureCase{"failed", SlidingSyncResult::failed(u"HTTP 500"_s)},
    FailureCase{"ok without answer", SlidingSyncResult{SlidingSyncStatus::ok, std::nullopt, {}}},
    FailureCase{"client unavailable", SlidingSyncResult::unsupported(u"client unavailable"_s)}),
    test::CaseName());

TEST(FastRoomListWindows, AControllerGoneWhileLoadingDropsTheAnswer)
{
    ScriptedWindows server;
    server.held = true;
    server.answers = {window(10, {u"!a"_s})};
    auto controller = std::make_unique<FastRoomListController>(server.fetch());
    controller->loadInitial();
    controller.reset();
    server.open();
    EXPECT_TRUE(waitUntil([&] { return server.answers.empty(); })) << "the answer came and found nobody";
}

// -- merge --

RoomInfo room(const char* id, const char* kind = "")
{
    RoomInfo info;
    info.roomId = QString::fromUtf8(id);
    const std::string k = kind;
    info.isFavourite = k == "fav";
    if (k == "invite")
        info.membership = matrix::Membership::Invite;
    info.unreadCount = k == "unread" ? 2 : 0;
    info.highlightCount = k == "mention" ? 1 : 0;
    info.isUnread = k == "marked";
    return info;
}

struct MergeCase
{
    const char* what;
    std::vector<QString> serverOrder;    // the placeholder rows, in the server's order
    std::vector<RoomInfo> sorted;        // the library's sorted list
    std::vector<QString> heldUnlisted;   // rooms the library holds but does not list
    bool unreadFirst;
    std::vector<QString> expected;       // placeholders marked with "~"
};

class FastRoomListMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(FastRoomListMerge, PutsPlaceholdersAfterTheRoomsTheyFollowed)
{
    const MergeCase& c = GetParam();
    // The server's order comes in two windows, as a long list does: rows of the second window follow rooms of
    // the first.
    ScriptedWindows server;
    const auto split = c.serverOrder.begin() + std::ptrdiff_t((c.serverOrder.size() + 1) / 2);
    const auto count = qint64(c.serverOrder.size());
    server.answers = {window(count, {c.serverOrder.begin(), split}), window(count, {split, c.serverOrder.end()})};
    FastRoomListController controller(server.fetch());
    runTask(controller.loadRange(0, 49));
    runTask(controller.loadRange(50, 99));
    ASSERT_FALSE(controller.state().failed);
    const auto held = [&](const QString& id) {
        return std::find(c.heldUnlisted.begin(), c.heldUnlisted.end(), id) != c.heldUnlisted.end();
    };
    const auto before = controller.state();
    EXPECT_EQ(idsOf(controller.mergeSdkRooms(c.sorted, held, c.unreadFirst)), c.expected);
    EXPECT_EQ(controller.state(), before) << "merging never changes the rows";
}

INSTANTIATE_TEST_SUITE_P(Table, FastRoomListMerge, ::testing::Values(
    MergeCase{"followers stay after their room wherever it sorts", {u"!r"_s, u"!p1"_s, u"!p2"_s, u"!s"_s, u"!p3"_s},
        {room("!s"), room("!x"), room("!r")}, {}, false,
        {u"!s"_s, u"~!p3"_s, u"!x"_s, u"!r"_s, u"~!p1"_s, u"~!p2"_s}},
    MergeCase{"a listed room replaces its placeholder", {u"!a"_s, u"!b"_s}, {room("!b")}, {}, false,
        {u"~!a"_s, u"!b"_s}},
    MergeCase{"leading group after invites and favourites", {u"!p1"_s, u"!p2"_s, u"!r"_s},
        {room("!i", "invite"), room("!f", "fav"), room("!u", "unread"), room("!r")}, {}, false,
        {u"!i"_s, u"!f"_s, u"~!p1"_s, u"~!p2"_s, u"!u"_s, u"!r"_s}},
    MergeCase{"unread first keeps every kind of unread above", {u"!p1"_s},
        {room("!f", "fav"), room("!u", "unread"), room("!m", "mention"), room("!k", "marked"), room("!r")}, {},
        true, {u"!f"_s, u"!u"_s, u"!m"_s, u"!k"_s, u"~!p1"_s, u"!r"_s}},
    MergeCase{"leading group last when every room belongs above", {u"!p1"_s},
        {room("!i", "invite"), room("!u", "unread")}, {}, true, {u"!i"_s, u"!u"_s, u"~!p1"_s}},
    MergeCase{"empty list: the placeholders the library does not hold", {u"!a"_s, u"!h"_s, u"!b"_s}, {},
        {u"!h"_s}, false, {u"~!a"_s, u"~!b"_s}},
    MergeCase{"a room the library holds but does not list is dropped", {u"!r"_s, u"!social"_s, u"!p"_s},
        {room("!r")}, {u"!social"_s}, false, {u"!r"_s, u"~!p"_s}}),
    test::CaseName());

TEST(FastRoomListMergeAfterFailure, IsTheSortedListAlone)
{
    ScriptedWindows server;
    server.answers = {window(100, {u"!a"_s, u"!p"_s})};
    FastRoomListController controller(server.fetch());
    runTask(controller.loadRange(0, 49));
    runTask(controller.loadRange(50, 99)); // nothing scripted: fails
    ASSERT_TRUE(controller.state().failed);
    const auto merged = controller.mergeSdkRooms({room("!b"), room("!a")}, [](const QString&) { return false; }, false);
    EXPECT_EQ(idsOf(merged), (std::vector<QString>{u"!b"_s, u"!a"_s}));
    ASSERT_TRUE(merged.front().roomInfo);
    EXPECT_EQ(*merged.front().roomInfo, room("!b"));
}

} // namespace
} // namespace zv

#include "fast_room_list_controller_test.moc"
