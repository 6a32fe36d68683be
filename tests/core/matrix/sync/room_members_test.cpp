// The member snapshot store and the automatic member loader over scripted full loads: the races the
// homeserver will not produce on demand (a stale mark or a new account while a load runs), failures, and
// the loader's queue and cancels. Loads end when the test moves their clock.
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/sync/auto_member_loader.h"
#include "core/matrix/sync/room_members_snapshot_store.h"
#include "tests/core/matrix/rooms/started_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

matrix::Member memberOf(nlohmann::json content, std::optional<std::string> stateKey)
{
    nlohmann::json event{{"type", "m.room.member"}, {"event_id", "$m"}, {"sender", "@a:x"}, {"content", content}};
    if (stateKey)
        event["state_key"] = *stateKey;
    return matrix::Member::fromEvent(matrix::Event(event));
}

struct EntryCase
{
    const char* name;
    nlohmann::json content;
    std::optional<std::string> stateKey;
    QString userId;
    matrix::Membership membership;
};

class Entries : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(Entries, NameTheMemberAndTheirMembership)
{
    const RoomMemberEntry entry = MatrixRoomMembersSnapshotStore::entryOf(memberOf(GetParam().content,
        GetParam().stateKey));
    EXPECT_EQ(entry.userId, GetParam().userId);
    EXPECT_EQ(entry.membership, GetParam().membership);
}

INSTANTIATE_TEST_SUITE_P(Table, Entries, ::testing::Values(
    EntryCase{"invite", {{"membership", "invite"}}, "@b:x", u"@b:x"_s, matrix::Membership::Invite},
    EntryCase{"knock", {{"membership", "knock"}}, "@b:x", u"@b:x"_s, matrix::Membership::Knock},
    EntryCase{"ban", {{"membership", "ban"}}, "@b:x", u"@b:x"_s, matrix::Membership::Ban},
    EntryCase{"noStateKey", {{"membership", "leave"}}, std::nullopt, u"@unknown:unknown"_s, matrix::Membership::Leave},
    EntryCase{"noMembership", nlohmann::json::object(), "@b:x", u"@b:x"_s, matrix::Membership::Join},
    EntryCase{"unknownMembership", {{"membership", "wandered"}}, "@b:x", u"@b:x"_s, matrix::Membership::Join}),
    [](const auto& info) { return std::string(info.param.name); });

// A store whose full loads end when `network` moves 1 s, with the members scripted per room; a room without
// a script fails.
class ScriptedStore : public ::testing::Test
{
protected:
    std::unique_ptr<MatrixRoomMembersSnapshotStore> makeStore()
    {
        return std::make_unique<MatrixRoomMembersSnapshotStore>(
            [this](QString roomId) -> QCoro::Task<std::vector<matrix::Member>> {
                ++loads[roomId];
                co_await ClockDelay{network, 1s};
                if (!members.contains(roomId))
                    throw std::runtime_error("M_FORBIDDEN");
                co_return members.value(roomId);
            },
            [](const QString&) { return std::shared_ptr<matrix::Room>(); }, clock);
    }

    ManualRoomServiceClock clock;
    ManualRoomServiceClock network;
    QHash<QString, std::vector<matrix::Member>> members{
        {u"!a:x"_s, {memberOf({{"membership", "join"}}, "@a:x"), memberOf({{"membership", "leave"}}, "@b:x")}}};
    QHash<QString, int> loads;
    std::unique_ptr<MatrixRoomMembersSnapshotStore> store = makeStore();
};

TEST_F(ScriptedStore, CallersDuringALoadShareIt)
{
    auto first = start(store->ensureFullMembers(u"!a:x"_s));
    auto second = start(store->ensureFullMembers(u"!a:x"_s));
    network.advance(1s);
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(loads.value(u"!a:x"_s), 1);
    EXPECT_EQ(first->value->joinedUserIds, QStringList{u"@a:x"_s});
    EXPECT_EQ(first->value, second->value);
    EXPECT_EQ(store->peek(u"!a:x"_s), first->value);
}

TEST_F(ScriptedStore, ALoadEndingAfterAStaleMarkReachesItsCallerButNotTheStore)
{
    QSignalSpy changes(store.get(), &RoomMembersSnapshotStore::changed);
    auto loading = start(store->ensureFullMembers(u"!a:x"_s));
    store->scheduleMarkStale(u"!a:x"_s);
    clock.advance(250ms);
    network.advance(1s);
    ASSERT_TRUE(loading->done);
    EXPECT_TRUE(loading->value->complete);
    EXPECT_EQ(store->peek(u"!a:x"_s), std::nullopt);
    EXPECT_EQ(changes.count(), 1) << "the stale mark notified, the outdated load did not";
}

TEST_F(ScriptedStore, AClearWhileALoadRunsFailsItsCallersAndStoresNothing)
{
    auto loading = start(store->ensureFullMembers(u"!a:x"_s));
    store->scheduleMarkStale(u"!a:x"_s);
    store->clear();
    clock.advance(1s);
    network.advance(1s);
    ASSERT_TRUE(loading->done);
    EXPECT_THROW(std::rethrow_exception(loading->error), RoomMembersSnapshotInvalidated);
    EXPECT_EQ(store->peek(u"!a:x"_s), std::nullopt);
    EXPECT_EQ(clock.pendingTimers(), 0) << "the stale timer went with the clear";
}

TEST_F(ScriptedStore, FailuresReachTheCallerAndAFailedReloadKeepsTheOldSnapshot)
{
    auto refused = start(store->ensureFullMembers(u"!gone:x"_s));
    network.advance(1s);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->message(), u"M_FORBIDDEN"_s);

    auto first = start(store->ensureFullMembers(u"!a:x"_s));
    network.advance(1s);
    members.remove(u"!a:x"_s);
    clock.advance(301s);
    auto served = start(store->ensureFullMembers(u"!a:x"_s));
    EXPECT_TRUE(served->done) << "an old snapshot is served at once";
    EXPECT_EQ(served->value, first->value);
    network.advance(1s);
    EXPECT_EQ(loads.value(u"!a:x"_s), 2);
    EXPECT_EQ(store->peek(u"!a:x"_s), first->value);
}

// A loader over loads that end when `network` moves by the room's delay (1 s unless set), failing for the
// rooms in `failing`.
class ScriptedLoader : public ::testing::Test
{
protected:
    ManualRoomServiceClock clock;
    ManualRoomServiceClock network;
    QHash<QString, std::chrono::milliseconds> delays;
    QSet<QString> failing;
    QStringList started;
    const std::optional<RoomMembersSnapshot> partial = RoomMembersSnapshot{};
    QueuedAutoMemberLoader loader{
        [this](QString roomId) -> QCoro::Task<RoomMembersSnapshot> {
            started.append(roomId);
            co_await ClockDelay{network, delays.value(roomId, 1s)};
            if (failing.contains(roomId))
                throw std::runtime_error("M_LIMIT_EXCEEDED");
            if (roomId == u"!cleared:x"_s)
                throw RoomMembersSnapshotInvalidated();
            co_return RoomMembersSnapshot{.complete = true};
        },
        clock};
};

TEST_F(ScriptedLoader, CompleteOrMissingSnapshotsNeedNoLoad)
{
    loader.schedule(u"!full:x"_s, RoomMembersSnapshot{.complete = true});
    loader.schedule(u"!none:x"_s, std::nullopt);
    clock.advance(0ms);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(ScriptedLoader, AFailedRoomIsMarkedAndNotLoadedAgainWhileAnInvalidatedOneIsNot)
{
    failing.insert(u"!a:x"_s);
    loader.schedule(u"!a:x"_s, partial);
    loader.schedule(u"!cleared:x"_s, partial);
    clock.advance(0ms);
    network.advance(1s);
    EXPECT_EQ(loader.stateFor(u"!a:x"_s), AutoMemberLoadState::failed);
    EXPECT_EQ(loader.stateFor(u"!cleared:x"_s), std::nullopt);

    loader.schedule(u"!a:x"_s, partial);
    loader.schedule(u"!cleared:x"_s, partial);
    clock.advance(0ms);
    EXPECT_EQ(started, (QStringList{u"!cleared:x"_s, u"!a:x"_s, u"!cleared:x"_s}));
}

TEST_F(ScriptedLoader, ARepeatedRequestMovesAQueuedRoomToTheFront)
{
    for (const QString& roomId : {u"!a:x"_s, u"!b:x"_s, u"!c:x"_s, u"!d:x"_s})
        loader.schedule(roomId, partial);
    loader.schedule(u"!a:x"_s, partial);
    clock.advance(0ms);
    EXPECT_EQ(started, (QStringList{u"!a:x"_s, u"!d:x"_s}));
    network.advance(1s);
    EXPECT_EQ(started, (QStringList{u"!a:x"_s, u"!d:x"_s, u"!c:x"_s, u"!b:x"_s}));
}

TEST_F(ScriptedLoader, CancelClearsAQueuedRoomAndTheStateOfARunningOne)
{
    failing.insert(u"!running:x"_s);
    loader.schedule(u"!queued:x"_s, partial);
    loader.schedule(u"!other:x"_s, partial);
    loader.schedule(u"!running:x"_s, partial);
    clock.advance(0ms);
    QSignalSpy changes(&loader, &AutoMemberLoader::changed);
    loader.cancel(u"!queued:x"_s);
    loader.cancel(u"!running:x"_s);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(loader.stateFor(u"!running:x"_s), std::nullopt);

    network.advance(1s);
    EXPECT_EQ(loader.stateFor(u"!running:x"_s), std::nullopt) << "its failure no longer shows";
    EXPECT_FALSE(started.contains(u"!queued:x"_s));
    loader.schedule(u"!running:x"_s, partial);
    clock.advance(0ms);
    EXPECT_EQ(started.count(u"!running:x"_s), 1) << "yet it counts as failed";
}

TEST_F(ScriptedLoader, DisposeStopsTheQueueAndForgetsTheStates)
{
    for (const QString& roomId : {u"!a:x"_s, u"!b:x"_s, u"!c:x"_s})
        loader.schedule(roomId, partial);
    clock.advance(0ms);
    loader.dispose();
    EXPECT_EQ(loader.stateFor(u"!c:x"_s), std::nullopt);
    network.advance(1s);
    EXPECT_EQ(started.size(), 2);
    loader.schedule(u"!d:x"_s, partial);
    clock.advance(0ms);
    EXPECT_EQ(started.size(), 2);
}

} // namespace
} // namespace zv::test
