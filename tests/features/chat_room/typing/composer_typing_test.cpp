// The room screen's typing notices over an access that injects the faults a real server gives rarely or too
// slowly to test: requests that hang until the test releases them, refusals, a session that changes while a
// request runs. The timers run on a manual clock.
#include "features/chat_room/typing/composer_typing.h"

#include "core/matrix/rooms/room_service_clock.h"
#include "tests/features/chat_room/typing/typing_access_base.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kRoom = u"!project:example.org"_s;
const QString kOtherRoom = u"!other:example.org"_s;

struct TypingRequest
{
    QString roomId;
    bool typing;
    bool operator==(const TypingRequest&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TypingRequest& request)
{
    return out << request.roomId.toStdString() << (request.typing ? " start" : " stop");
}

TypingRequest start(const QString& room = kRoom)
{
    return {room, true};
}

TypingRequest stop(const QString& room = kRoom)
{
    return {room, false};
}

// A typing request that waits until the test answers it.
struct HeldRequest
{
    std::coroutine_handle<> waiting;
    bool accepted = false;
};

struct HeldAwaiter
{
    std::shared_ptr<HeldRequest> request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { request->waiting = handle; }
    bool await_resume() const noexcept { return request->accepted; }
};

// The room service and session as the composer sees them, with typing requests that answer at once or wait
// for the test (hold = true), accepted or refused.
class TypingAccess final : public test::TypingAccessBase
{
public:
    TypingAccess()
    {
        memberships[kRoom] = u"join"_s;
        memberships[kOtherRoom] = u"join"_s;
    }

    ComposerSessionStamp session() const override { return stamp; }
    QString signedInUserId() const override { return stamp.client ? u"@me:example.org"_s : QString(); }
    QString homeserverUrl() const override { return u"https://example.org"_s; }
    std::optional<QString> membership(const QString& roomId) const override
    {
        const auto it = memberships.find(roomId);
        if (it == memberships.end())
            return std::nullopt;
        return it->second;
    }
    bool isPersonalRoom(const QString& roomId) const override { return personalRooms.contains(roomId); }

    QCoro::Task<bool> sendTyping(QString roomId, bool typing) override
    {
        requests.push_back({roomId, typing});
        if (!hold)
            co_return accept;
        auto request = std::make_shared<HeldRequest>();
        held.push_back(request);
        const bool accepted = co_await HeldAwaiter{request};
        co_return accepted;
    }

    std::vector<ComposerTypist> typingUsers(const QString& roomId) const override
    {
        const auto it = typists.find(roomId);
        if (it == typists.end())
            return {};
        return it->second;
    }

    // Answers the oldest held request.
    void answer(bool accepted)
    {
        ASSERT_FALSE(held.empty()) << "no typing request is waiting";
        const auto request = held.front();
        held.pop_front();
        request->accepted = accepted;
        request->waiting.resume();
    }

    void switchAccount() { stamp = {.generation = stamp.generation + 1, .client = &otherClient}; }
    void sync() { emit synced(); }

    int client = 0;
    int otherClient = 0;
    ComposerSessionStamp stamp{.generation = 1, .client = &client};
    std::map<QString, QString> memberships;
    std::set<QString> personalRooms;
    std::map<QString, std::vector<ComposerTypist>> typists;
    bool hold = false;
    bool accept = true;
    std::vector<TypingRequest> requests;
    std::deque<std::shared_ptr<HeldRequest>> held;
};

class ComposerTypingTest : public ::testing::Test
{
public:
    std::unique_ptr<ComposerTyping> makeTyping()
    {
        return std::make_unique<ComposerTyping>(access, clock, [this] { return preferences; },
            [this] { return mounted; }, [this] { return roomId; });
    }

protected:
    void SetUp() override { typing = makeTyping(); }

    // Types `text` as the composer's whole text after `after` of the manual clock.
    void type(const QString& text, std::chrono::milliseconds after = 100ms, bool editing = false)
    {
        clock.advance(after);
        typing->onTextChanged(text, editing);
    }

public:
    ManualRoomServiceClock clock;
    TypingAccess access;
    ChatPreferences preferences;
    bool mounted = true;
    QString roomId = kRoom;
    std::unique_ptr<ComposerTyping> typing;
};

using Requests = std::vector<TypingRequest>;

TEST_F(ComposerTypingTest, StartsOnceAndRefreshesOnlyTenSecondsAfterTheStart)
{
    type(u"X"_s);
    EXPECT_EQ(access.requests, Requests{start()});

    type(u"Xi"_s, 4'000ms);
    type(u"Xin"_s, 5'999ms);
    EXPECT_EQ(access.requests, Requests{start()}) << "9.999 s after the start";

    type(u"Xin "_s, 1ms);
    EXPECT_EQ(access.requests, (Requests{start(), start()})) << "the refresh at 10 s";
}

// A selection change hands the same text again: it is no keystroke.
TEST_F(ComposerTypingTest, SameTextIsNoKeystroke)
{
    type(u"Chào"_s);
    type(u"Chào"_s, 9'000ms);
    clock.advance(1'000ms);
    EXPECT_EQ(access.requests, (Requests{start(), stop()})) << "idle 10 s after the only real keystroke";
}

struct EmptyingCase
{
    const char* name;
    friend void PrintTo(const EmptyingCase& row, std::ostream* out) { *out << row.name; }
    const char* text;
};

class ComposerTypingEmptying : public ComposerTypingTest, public ::testing::WithParamInterface<EmptyingCase>
{};

TEST_P(ComposerTypingEmptying, StopsOnceAndLeavesNoIdleStop)
{
    type(u"Hẹn mai"_s);
    type(QString::fromUtf8(GetParam().text));
    clock.advance(30s);
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));
}

INSTANTIATE_TEST_SUITE_P(Table, ComposerTypingEmptying, ::testing::Values(
    EmptyingCase{"Deleted", ""}, EmptyingCase{"Spaces", "   "}, EmptyingCase{"LineBreaks", "\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTypingTest, IdleForTenSecondsStopsOnce)
{
    type(u"a"_s);
    type(u"ab"_s, 3s);
    clock.advance(9'999ms);
    EXPECT_EQ(access.requests, Requests{start()});
    clock.advance(1ms);
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));
    clock.advance(60s);
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));

    type(u"abc"_s);
    EXPECT_EQ(access.requests, (Requests{start(), stop(), start()})) << "typing again after the idle stop";
}

// Ten keystrokes while one request hangs: afterwards at most one more request, carrying only the last wish.
struct BurstCase
{
    const char* name;
    friend void PrintTo(const BurstCase& row, std::ostream* out) { *out << row.name; }
    // The keystrokes while the first request (a start, or a stop when `firstIsStop`) hangs.
    std::vector<const char*> burst;
    bool firstIsStop;
    bool accepted;
    Requests after;
};

class ComposerTypingBurst : public ComposerTypingTest, public ::testing::WithParamInterface<BurstCase>
{};

TEST_P(ComposerTypingBurst, SendsOnlyTheLastWishAfterTheRunningRequest)
{
    const BurstCase& c = GetParam();
    if (c.firstIsStop) {
        type(u"Sắp xong"_s);
        access.hold = true;
        type(u""_s);
    } else {
        access.hold = true;
        type(u"S"_s);
    }
    const std::size_t before = access.requests.size();
    for (const char* text : c.burst)
        type(QString::fromUtf8(text), 50ms);
    EXPECT_EQ(access.requests.size(), before) << "nothing while a request runs";

    access.answer(c.accepted);
    while (!access.held.empty())
        access.answer(true);
    const Requests after(access.requests.begin() + before, access.requests.end());
    EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, ComposerTypingBurst, ::testing::Values(
    BurstCase{"StillTypingNeedsNothingMore", {"Sa", "Sao", "Sao ", "Sao v", "Sao vậ", "Sao vậy", "Sao vậy?",
        "Sao vậy? ", "Sao vậy? a", "Sao vậy? an"}, false, true, {}},
    BurstCase{"EmptiedAtTheEndStops", {"Sa", "Sao", "Sao ", "Sao", "Sa", "S", "", "B", "Bu", ""}, false, true,
        {stop()}},
    BurstCase{"StartRefusedWhileStillTypingNeedsNothingMore", {"Sa", "Sao", "", "B", "Bu", "Bun"}, false, false,
        {}},
    // A refused start may still have reached the server (a time-out after it arrived): the stop goes out.
    BurstCase{"StartRefusedThenEmptiedStillStops", {"Sa", "Sao", "", "B", "Bu", "Bun", "Bu", "B", " ", ""},
        false, false, {stop()}},
    BurstCase{"TypingAgainDuringTheStopStartsOnce", {"O", "Ok", "Ok ", "Ok t", "Ok th", "Ok the", "Ok then",
        "Ok then.", "Ok then..", "Ok then..."}, true, true, {start()}},
    BurstCase{"ChangedMindTwiceDuringTheStopSendsNothing", {"O", "Ok", "", "N", "No", "", "H", "Hm", "H", ""},
        true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTypingTest, RefusedStartSendsNoStopLater)
{
    access.accept = false;
    type(u"Alo"_s);
    EXPECT_EQ(access.requests, Requests{start()});
    clock.advance(20s);
    type(u""_s);
    EXPECT_EQ(access.requests, Requests{start()}) << "the server never took the start: neither idle nor emptying stops";

    access.accept = true;
    type(u"Alo"_s);
    EXPECT_EQ(access.requests, (Requests{start(), start()})) << "the next keystroke decides again";
}

// The send path's stop after its message's local echo.
TEST_F(ComposerTypingTest, EchoStopsTypingAndTheSameTextCountsAsNewAfterwards)
{
    type(u"Gửi đây"_s);
    typing->stopAfterEcho();
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));
    typing->stopAfterEcho();
    EXPECT_EQ(access.requests, (Requests{start(), stop()})) << "no stop the server does not need";
    clock.advance(20s);
    EXPECT_EQ(access.requests, (Requests{start(), stop()})) << "no idle stop after the echo";

    // The user typed the same text again before the echo: it is a keystroke once the echo came.
    type(u"Gửi đây"_s);
    EXPECT_EQ(access.requests, (Requests{start(), stop(), start()}));
}

TEST_F(ComposerTypingTest, EchoDuringARunningStartStopsAfterIt)
{
    access.hold = true;
    type(u"Gửi"_s);
    typing->stopAfterEcho();
    access.answer(true);
    access.answer(true);
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));
}

TEST_F(ComposerTypingTest, RetireStopsTheRunningNoticeAndTheNextOwnerTypesInTheNewRoom)
{
    type(u"Phòng một"_s);
    typing->retire();
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));

    roomId = kOtherRoom;
    clock.advance(30s);
    type(u"Phòng hai"_s);
    EXPECT_EQ(access.requests, (Requests{start(), stop(), start(kOtherRoom)}));

    typing->retire();
    typing->retire();
    EXPECT_EQ(access.requests, (Requests{start(), stop(), start(kOtherRoom), stop(kOtherRoom)}));
}

// A room change while the start is still on its way: the stop follows it, and the old owner's queued start
// never goes out.
TEST_F(ComposerTypingTest, RetireDuringARunningStartStopsAfterItAndDropsItsQueuedStart)
{
    access.hold = true;
    type(u"M"_s);
    type(u""_s);
    type(u"Mai"_s);
    typing->retire();
    roomId = kOtherRoom;
    access.answer(true);
    access.answer(true);
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));
}

TEST_F(ComposerTypingTest, UnmountStopsTheNoticeEvenWhileTheRequestOutlivesTheScreen)
{
    access.hold = true;
    type(u"Tạm biệt"_s);
    mounted = false;
    typing.reset();
    access.answer(true);
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));
    access.answer(true);
    EXPECT_TRUE(access.held.empty());
}

// Situations in which no start ever goes out.
struct NoStartCase
{
    const char* name;
    friend void PrintTo(const NoStartCase& row, std::ostream* out) { *out << row.name; }
    std::function<void(ComposerTypingTest&)> arrange;
    bool editing;
};

class ComposerTypingSilent : public ComposerTypingTest, public ::testing::WithParamInterface<NoStartCase>
{};

TEST_P(ComposerTypingSilent, SendsNoTypingNotice)
{
    GetParam().arrange(*this);
    type(u"Xin chào"_s, 100ms, GetParam().editing);
    type(u"Xin chào mọi người"_s, 11s, GetParam().editing);
    clock.advance(30s);
    EXPECT_EQ(access.requests, Requests{});
}

INSTANTIATE_TEST_SUITE_P(Table, ComposerTypingSilent, ::testing::Values(
    NoStartCase{"EditingAMessage", [](ComposerTypingTest&) {}, true},
    NoStartCase{"SendTypingOff", [](ComposerTypingTest& t) { t.preferences.sendTypingNotifications = false; }, false},
    NoStartCase{"PersonalRoom", [](ComposerTypingTest& t) { t.access.personalRooms.insert(kRoom); }, false},
    NoStartCase{"Invited", [](ComposerTypingTest& t) { t.access.memberships[kRoom] = u"invite"_s; }, false},
    NoStartCase{"Left", [](ComposerTypingTest& t) { t.access.memberships[kRoom] = u"leave"_s; }, false},
    NoStartCase{"RoomUnknown", [](ComposerTypingTest& t) { t.access.memberships.erase(kRoom); }, false},
    NoStartCase{"ScreenOpenedWithoutClient", [](ComposerTypingTest& t) {
        t.access.stamp = {};
        t.typing = t.makeTyping();
        t.access.stamp = {.generation = 1, .client = &t.access.client};
    }, false},
    NoStartCase{"ScreenOpenedUnderAnotherSession", [](ComposerTypingTest& t) { t.access.switchAccount(); }, false},
    NoStartCase{"ScreenUnmounted", [](ComposerTypingTest& t) { t.mounted = false; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTypingTest, TurningSendTypingOffEndsTheRunningNoticeAtTheNextKeystroke)
{
    type(u"Đang viết"_s);
    preferences.sendTypingNotifications = false;
    type(u"Đang viết dở"_s);
    type(u"Đang viết dở dang"_s);
    clock.advance(30s);
    EXPECT_EQ(access.requests, (Requests{start(), stop()}));
}

TEST_F(ComposerTypingTest, EditingSendsNothingEvenWhileTyping)
{
    type(u"Đang viết"_s);
    type(u"Tin đang sửa"_s, 100ms, true);
    type(u""_s, 100ms, true);
    EXPECT_EQ(access.requests, Requests{start()}) << "the edit's own changes decide nothing";
}

// A sign-out or account switch: the old owner is stale, its starts stop at once and nothing of it reaches the
// new account.
TEST_F(ComposerTypingTest, SessionSwitchMakesTheOwnerStale)
{
    type(u"Trước"_s);
    access.switchAccount();
    type(u"Sau"_s, 11s);
    clock.advance(30s);
    typing->retire();
    typing->stopAfterEcho();
    EXPECT_EQ(access.requests, Requests{start()});
}

TEST_F(ComposerTypingTest, SessionSwitchDuringARunningStartDropsItsQueuedWish)
{
    access.hold = true;
    type(u"T"_s);
    type(u""_s);
    access.switchAccount();
    access.answer(true);
    EXPECT_EQ(access.requests, Requests{start()});
    EXPECT_TRUE(access.held.empty());
}

// -- other members' typing --

class ComposerTypingIncoming : public ComposerTypingTest
{
protected:
    void SetUp() override
    {
        ComposerTypingTest::SetUp();
        QObject::connect(typing.get(), &ComposerTyping::typingTextChanged, [this] { ++changes; });
    }

    int changes = 0;
};

TEST_F(ComposerTypingIncoming, FollowsEverySyncAndIgnoresUnchangedLists)
{
    EXPECT_EQ(typing->typingText(), std::nullopt);
    access.typists[kRoom] = {{u"@an:example.org"_s, u"An"_s}};
    access.sync();
    EXPECT_EQ(typing->typingText(), u"An đang nhập..."_s);
    EXPECT_EQ(changes, 1);

    // The same members in another order, and a new name for one of them, are no change.
    access.typists[kRoom] = {{u"@binh:example.org"_s, u"Bình"_s}, {u"@an:example.org"_s, u"An"_s}};
    access.sync();
    EXPECT_EQ(changes, 2);
    access.typists[kRoom] = {{u"@an:example.org"_s, u"An Nguyễn"_s}, {u"@binh:example.org"_s, u"Bình"_s}};
    access.sync();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(typing->typingText(), u"Bình và An đang nhập..."_s);

    access.typists[kRoom] = {{u"@an:example.org"_s, u"An"_s}, {u"@binh:example.org"_s, u"  "_s},
        {u"@chi:example.org"_s, u"Chi"_s}, {u"@dung:example.org"_s, u"Dũng"_s}};
    access.sync();
    EXPECT_EQ(typing->typingText(), u"An, Chi và 1 người khác đang nhập..."_s) << "a blank name is left out";

    access.typists[kRoom] = {};
    access.sync();
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(typing->typingText(), std::nullopt);
}

TEST_F(ComposerTypingIncoming, ShowTypingOffShowsNobody)
{
    access.typists[kRoom] = {{u"@an:example.org"_s, u"An"_s}};
    access.sync();
    preferences.showTypingNotifications = false;
    EXPECT_EQ(typing->typingText(), std::nullopt);
    preferences.showTypingNotifications = true;
    EXPECT_EQ(typing->typingText(), u"An đang nhập..."_s);
}

// The list read for one room never shows in another: after a room change in place it shows again only once it
// has been read for the new room.
TEST_F(ComposerTypingIncoming, ARoomChangeDropsTheOldRoomsTypists)
{
    access.typists[kRoom] = {{u"@an:example.org"_s, u"An"_s}};
    access.typists[kOtherRoom] = {{u"@chi:example.org"_s, u"Chi"_s}};
    access.sync();
    roomId = kOtherRoom;
    EXPECT_EQ(typing->typingText(), std::nullopt);
    typing->refreshTypingUsers();
    EXPECT_EQ(typing->typingText(), u"Chi đang nhập..."_s);
}

TEST_F(ComposerTypingIncoming, NothingChangesWhileUnmountedOrForARoomTheClientDoesNotHold)
{
    access.typists[kRoom] = {{u"@an:example.org"_s, u"An"_s}};
    mounted = false;
    access.sync();
    EXPECT_EQ(changes, 0);
    mounted = true;
    access.memberships.erase(kRoom);
    access.sync();
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace zv
