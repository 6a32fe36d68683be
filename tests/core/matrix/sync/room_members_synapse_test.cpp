// Member snapshots against the local homeserver: the store loads through the room service's member request,
// the room service's sync drops snapshots of rooms whose members changed, and the automatic loader serves the
// latest rooms first. The store's 300 s and 250 ms rules run on a clock the test moves.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/sync/auto_member_loader.h"
#include "core/matrix/sync/room_members_snapshot_store.h"

#include <QSignalSpy>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class MemberSnapshotsSynapse : public RoomServiceSynapseFixture
{
protected:
    // The owner's service with the room service's member request behind the store, counted per room.
    MatrixService& signIn(const TestUser& owner)
    {
        MatrixService& service = startService();
        MatrixRoomServiceImpl& rooms = roomServiceOf(service);
        service.setRoomMembersRequest([this, &rooms](QString roomId) {
            ++requests_[roomId];
            return rooms.getRoomMembers(std::move(roomId));
        });
        service.setRoomMembersSnapshotStoreFactory([this](RoomMembersFullLoad load, RoomLookup lookup) {
            return std::make_unique<MatrixRoomMembersSnapshotStore>(std::move(load), std::move(lookup), clock_);
        });
        runTask(service.initialize());
        runTask(service.loginWithPassword(homeserverUrl().toString(), owner.password, owner.userId), 60s);
        rooms.ensureRoomListListening();
        store_ = service.roomMembersSnapshots();
        return service;
    }

    static nlohmann::json call(const TestUser& user, const char* method, const QStringList& path,
        nlohmann::json body = nlohmann::json::object())
    {
        matrix::Api api(nullptr, homeserverUrl(), user.accessToken);
        return runTask(api.request(method, matrix::Api::clientPath(path), {}, std::move(body)));
    }

    // A public room of the owner that the guests joined.
    static QString roomWith(const TestUser& owner, const std::vector<const TestUser*>& guests)
    {
        const nlohmann::json answer = call(owner, "POST", {u"createRoom"_s}, {{"preset", "public_chat"}});
        const QString roomId = platform::json::readString(answer, "room_id");
        for (const TestUser* guest : guests)
            call(*guest, "POST", {u"join"_s, roomId});
        return roomId;
    }

    static void rename(const TestUser& user, const QString& roomId, const char* name)
    {
        call(user, "PUT", {u"rooms"_s, roomId, u"state"_s, u"m.room.member"_s, user.userId},
            {{"membership", "join"}, {"displayname", name}});
    }

    static QStringList sorted(QStringList ids)
    {
        ids.sort();
        return ids;
    }

    ManualRoomServiceClock clock_;
    QHash<QString, int> requests_;
    RoomMembersSnapshotStore* store_ = nullptr;
};

TEST_F(MemberSnapshotsSynapse, PeekIsLocalTheFullListLoadsOnceAndIsReloadedAfterItsTimeToLive)
{
    const auto owner = runTask(registerUser(u"snap-owner"_s));
    const auto bob = runTask(registerUser(u"snap-bob"_s));
    const auto carol = runTask(registerUser(u"snap-carol"_s));
    const auto dave = runTask(registerUser(u"snap-dave"_s));
    const QString roomId = roomWith(owner, {&bob, &carol});
    call(owner, "POST", {u"rooms"_s, roomId, u"invite"_s}, {{"user_id", dave.userId.toStdString()}});

    MatrixService& service = signIn(owner);
    ASSERT_TRUE(waitUntil([&] { return service.roomById(roomId) != nullptr; }, 30s));
    ASSERT_NE(store_, nullptr);
    clock_.advance(1s); // the member events of the first sync

    EXPECT_EQ(store_->peek(u"!unknown:localhost"_s), std::nullopt);
    const std::optional<RoomMembersSnapshot> partial = store_->peek(roomId);
    ASSERT_TRUE(partial.has_value());
    EXPECT_FALSE(partial->complete);
    EXPECT_TRUE(partial->joinedUserIds.contains(owner.userId));
    for (const RoomMemberEntry& entry : partial->entries) {
        EXPECT_TRUE(entry.membership == matrix::Membership::Join || entry.membership == matrix::Membership::Invite
            || entry.membership == matrix::Membership::Ban)
            << entry.userId.toStdString();
    }
    EXPECT_EQ(requests_.value(roomId), 0) << "a peek makes no request";

    const RoomMembersSnapshot full = runTask(store_->ensureFullMembers(roomId));
    EXPECT_TRUE(full.complete);
    EXPECT_EQ(full.joinedCount, 3);
    EXPECT_EQ(sorted(full.joinedUserIds), sorted({owner.userId, bob.userId, carol.userId}));
    EXPECT_TRUE(std::ranges::any_of(full.entries, [&](const RoomMemberEntry& entry) {
        return entry.userId == dave.userId && entry.membership == matrix::Membership::Invite;
    })) << "an invited member is listed, not counted as joined";
    EXPECT_EQ(store_->peek(roomId), full);

    clock_.advance(299s);
    EXPECT_EQ(runTask(store_->ensureFullMembers(roomId)), full);
    EXPECT_EQ(requests_.value(roomId), 1) << "served from the store within its time to live";

    clock_.advance(2s);
    QSignalSpy changes(store_, &RoomMembersSnapshotStore::changed);
    EXPECT_EQ(runTask(store_->ensureFullMembers(roomId)), full) << "the old list is served while it reloads";
    EXPECT_EQ(requests_.value(roomId), 2);
    ASSERT_TRUE(waitUntil([&] { return store_->peek(roomId)->takenAt == clock_.now(); }, 30s));
    EXPECT_TRUE(store_->peek(roomId)->complete);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MemberSnapshotsSynapse, MemberEventsBySyncDropSnapshotsInOneBatch)
{
    const auto owner = runTask(registerUser(u"batch-owner"_s));
    const auto bob = runTask(registerUser(u"batch-bob"_s));
    const QString first = roomWith(owner, {&bob});
    const QString second = roomWith(owner, {&bob});

    MatrixService& service = signIn(owner);
    ASSERT_TRUE(waitUntil([&] { return service.roomById(first) && service.roomById(second); }, 30s));
    clock_.advance(1s); // the member events of the first sync
    runTask(store_->ensureFullMembers(first));
    runTask(store_->ensureFullMembers(second));
    ASSERT_TRUE(store_->peek(first)->complete && store_->peek(second)->complete);

    // Connected after the room service's listener: it has seen an update when this one does.
    QSet<QString> renamedBySync;
    QObject::connect(&service.client(), &matrix::Client::syncUpdate, [&](const nlohmann::json& update) {
        for (const QString& roomId : {first, second}) {
            const nlohmann::json::json_pointer path("/rooms/join/" + roomId.toStdString() + "/timeline/events");
            const nlohmann::json events = update.contains(path) ? update.at(path) : nlohmann::json::array();
            for (const auto& event : events) {
                if (event.value("type", std::string{}) == "m.room.member")
                    renamedBySync.insert(roomId);
            }
        }
    });
    QSignalSpy changes(store_, &RoomMembersSnapshotStore::changed);

    rename(bob, first, "Bob một");
    ASSERT_TRUE(waitUntil([&] { return renamedBySync.contains(first); }, 30s));
    clock_.advance(100ms);
    rename(bob, second, "Bob hai");
    ASSERT_TRUE(waitUntil([&] { return renamedBySync.contains(second); }, 30s));

    clock_.advance(149ms);
    EXPECT_TRUE(store_->peek(first)->complete);
    EXPECT_TRUE(store_->peek(second)->complete);
    EXPECT_EQ(changes.count(), 0);

    clock_.advance(1ms);
    EXPECT_FALSE(store_->peek(first)->complete);
    EXPECT_FALSE(store_->peek(second)->complete);
    EXPECT_EQ(changes.count(), 1) << "one notice for the batch";
    EXPECT_EQ(clock_.pendingTimers(), 0);

    runTask(store_->ensureFullMembers(first));
    EXPECT_EQ(requests_.value(first), 2) << "a dropped snapshot loads again";
}

TEST_F(MemberSnapshotsSynapse, TheLoaderRunsTwoLoadsNewestFirstAndTheThirdWhenOneEnds)
{
    const auto owner = runTask(registerUser(u"auto-owner"_s));
    const auto bob = runTask(registerUser(u"auto-bob"_s));
    const QString a = roomWith(owner, {&bob});
    const QString b = roomWith(owner, {&bob});
    const QString c = roomWith(owner, {&bob});

    MatrixService& service = signIn(owner);
    ASSERT_TRUE(waitUntil([&] { return service.roomById(a) && service.roomById(b) && service.roomById(c); }, 30s));
    QStringList started;
    QueuedAutoMemberLoader loader([&](QString roomId) {
        started.append(roomId);
        return service.ensureFullMembers(std::move(roomId));
    }, clock_);

    for (const QString& roomId : {a, b, c})
        loader.schedule(roomId, store_->peek(roomId));
    EXPECT_TRUE(started.isEmpty()) << "requests of one turn are queued before any starts";
    clock_.advance(0ms);
    ASSERT_GE(started.size(), 2);
    EXPECT_EQ(started.mid(0, 2), (QStringList{c, b}));
    EXPECT_EQ(loader.stateFor(c), AutoMemberLoadState::loading);
    EXPECT_EQ(loader.stateFor(b), AutoMemberLoadState::loading);
    if (started.size() == 2)
        EXPECT_EQ(loader.stateFor(a), std::nullopt) << "queued, not yet loading";

    ASSERT_TRUE(waitUntil([&] {
        return started.size() == 3 && !loader.stateFor(a) && !loader.stateFor(b) && !loader.stateFor(c);
    }, 30s));
    EXPECT_EQ(started.back(), a);
    for (const QString& roomId : {a, b, c}) {
        EXPECT_TRUE(store_->peek(roomId)->complete);
        EXPECT_EQ(store_->peek(roomId)->joinedCount, 2);
    }

    loader.schedule(a, store_->peek(a));
    clock_.advance(0ms);
    EXPECT_EQ(started.size(), 3) << "a complete snapshot needs no load";
}

} // namespace
} // namespace zv::test
