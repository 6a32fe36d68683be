// The services that live inside the Matrix service against the local homeserver: the member snapshot store
// gets a full member load through the Matrix layer and a room lookup of the current client, and is cleared
// with the presence and direct-peer sessions at every client change.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/sync_services.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// Keeps what the service hands it and loads complete snapshots through the full load.
class RecordingSnapshotStore final : public RoomMembersSnapshotStore
{
public:
    RecordingSnapshotStore(RoomMembersFullLoad load, RoomLookup find)
        : fullLoad(std::move(load)), lookup(std::move(find))
    {
    }

    std::optional<RoomMembersSnapshot> peek(const QString&) const override { return std::nullopt; }
    QCoro::Task<RoomMembersSnapshot> ensureFullMembers(QString roomId) override
    {
        auto loading = fullLoad(roomId);
        const std::vector<matrix::Member> members = co_await std::move(loading);
        RoomMembersSnapshot snapshot;
        for (const matrix::Member& member : members) {
            if (member.membership() == matrix::Membership::Join)
                snapshot.joinedUserIds.append(member.userId());
        }
        snapshot.joinedCount = static_cast<int>(snapshot.joinedUserIds.size());
        snapshot.complete = true;
        co_return snapshot;
    }
    void scheduleMarkStale(const QString&) override {}
    void clear() override { ++clears; }

    RoomMembersFullLoad fullLoad;
    RoomLookup lookup;
    int clears = 0;
};

class RecordingPresenceSession final : public MatrixPresenceSession
{
public:
    MatrixPresenceRepository* repository() const override { return nullptr; }
    int revision() const override { return resets + static_cast<int>(attached.size()); }
    void reset() override { ++resets; }
    void attachSync(matrix::Client* client) override { attached.push_back(client); }

    int resets = 0;
    std::vector<matrix::Client*> attached;
};

class RecordingPeerSession final : public DirectPeerProfileSession
{
public:
    DirectPeerProfileRepository* repository() const override { return nullptr; }
    int revision() const override { return resets; }
    void reset() override { ++resets; }
    DirectPeerProfileRepository* repositoryFor(matrix::Client* client) override
    {
        boundTo = client;
        return nullptr;
    }

    int resets = 0;
    matrix::Client* boundTo = nullptr;
};

class MatrixServiceMembers : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    MatrixService& serviceWithSessionServices()
    {
        MatrixService& service = startService();
        rooms_ = std::make_unique<MatrixRoomServiceImpl>(service);
        service.setRoomMembersRequest([rooms = rooms_.get()](QString roomId) {
            return rooms->getRoomMembers(std::move(roomId));
        });
        service.attachSyncServices(presence_, peers_);
        service.setRoomMembersSnapshotStoreFactory([this](RoomMembersFullLoad load, RoomLookup lookup) {
            auto store = std::make_unique<RecordingSnapshotStore>(std::move(load), std::move(lookup));
            store_ = store.get();
            return store;
        });
        return service;
    }

    // A room of `owner` that the guests joined before the owner's 30 messages, so that a lazily loaded sync
    // of the owner's new device need not name them.
    static QString roomWithQuietGuests(const TestUser& owner, const std::vector<const TestUser*>& guests)
    {
        matrix::Api api(nullptr, homeserverUrl(), owner.accessToken);
        const nlohmann::json answer = runTask(api.request("POST", matrix::Api::clientPath({u"createRoom"_s}), {},
            nlohmann::json{{"preset", "public_chat"}}));
        const QString roomId = platform::json::readString(answer, "room_id");
        for (const TestUser* guest : guests) {
            matrix::Api guestApi(nullptr, homeserverUrl(), guest->accessToken);
            runTask(guestApi.request("POST", matrix::Api::clientPath({u"join"_s, roomId}), {}, nlohmann::json::object()));
        }
        for (int i = 0; i < 30; ++i) {
            const nlohmann::json body{{"msgtype", "m.text"}, {"body", "tin " + std::to_string(i)}};
            runTask(api.request("PUT",
                matrix::Api::clientPath({u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, u"t%1"_s.arg(i)}), {}, body));
        }
        return roomId;
    }

    std::shared_ptr<RecordingPresenceSession> presence_ = std::make_shared<RecordingPresenceSession>();
    std::shared_ptr<RecordingPeerSession> peers_ = std::make_shared<RecordingPeerSession>();
    void TearDown() override
    {
        rooms_.reset();
        MatrixSessionFixture::TearDown();
    }

    std::unique_ptr<MatrixRoomServiceImpl> rooms_;
    RecordingSnapshotStore* store_ = nullptr;
};

TEST_F(MatrixServiceMembers, AFullLoadListsTheParticipantsThroughTheRoomService)
{
    const auto owner = runTask(registerUser(u"mem-owner"_s));
    const auto bob = runTask(registerUser(u"mem-bob"_s));
    const auto carol = runTask(registerUser(u"mem-carol"_s));
    const QString roomId = roomWithQuietGuests(owner, {&bob, &carol});
    matrix::Api carolApi(nullptr, homeserverUrl(), carol.accessToken);
    runTask(carolApi.request("POST", matrix::Api::clientPath({u"rooms"_s, roomId, u"leave"_s}), {},
        nlohmann::json::object()));

    MatrixService& service = serviceWithSessionServices();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserverUrl().toString(), owner.password, owner.userId), 60s);
    ASSERT_TRUE(waitUntil([&] { return service.roomById(roomId) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !presence_->attached.empty(); }));
    EXPECT_EQ(presence_->attached.back(), service.currentClient()) << "presence follows the syncing client";
    EXPECT_EQ(peers_->boundTo, service.currentClient());

    const RoomMembersSnapshot snapshot = runTask(service.ensureFullMembers(roomId));
    ASSERT_NE(store_, nullptr);
    EXPECT_TRUE(snapshot.complete);
    QStringList joined = snapshot.joinedUserIds;
    joined.sort();
    QStringList expected{owner.userId, bob.userId};
    expected.sort();
    EXPECT_EQ(joined, expected);
    const std::vector<matrix::Member> all = runTask(store_->fullLoad(roomId));
    const auto carolMember = std::find_if(all.begin(), all.end(), [&](const matrix::Member& m) {
        return m.userId() == carol.userId;
    });
    EXPECT_EQ(carolMember, all.end()) << "the room service's member list holds participants only";
    const auto carolState = service.roomById(roomId)->state(u"m.room.member"_s, carol.userId);
    ASSERT_TRUE(carolState.has_value()) << "yet the whole list was fetched";
    EXPECT_EQ(matrix::Member::fromEvent(*carolState).membership(), matrix::Membership::Leave);
    EXPECT_TRUE(service.roomById(roomId)->isStateTypeLoaded(u"m.room.member"_s)) << "the loaded members are kept";
    EXPECT_EQ(store_->lookup(roomId), service.roomById(roomId));
    EXPECT_EQ(store_->lookup(u"!unknown:localhost"_s), nullptr);
    EXPECT_THROW(runTask(store_->fullLoad(u"!unknown:localhost"_s)), std::logic_error);
}

TEST_F(MatrixServiceMembers, SignOutClearsTheSessionServicesAndDropsALoadUnderWay)
{
    const auto owner = runTask(registerUser(u"mem-out"_s));
    const auto guest = runTask(registerUser(u"mem-guest"_s));
    const QString roomId = roomWithQuietGuests(owner, {&guest});

    MatrixService& service = serviceWithSessionServices();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserverUrl().toString(), owner.password, owner.userId), 60s);
    ASSERT_TRUE(waitUntil([&] { return service.roomById(roomId) != nullptr; }));
    ASSERT_NE(service.roomMembersSnapshots(), nullptr);
    const int clears = store_->clears;
    const int presenceResets = presence_->resets;
    const int peerResets = peers_->resets;

    auto loading = store_->fullLoad(roomId);
    auto signingOut = service.logout();
    try {
        runTask(std::move(loading));
        ADD_FAILURE() << "the members of a signed-out account reached the store";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the account changed while the room's members loaded");
    }
    runTask(std::move(signingOut), 60s);

    EXPECT_GT(store_->clears, clears);
    EXPECT_GT(presence_->resets, presenceResets);
    EXPECT_GT(peers_->resets, peerResets);
    EXPECT_EQ(store_->lookup(roomId), nullptr);
    EXPECT_THROW(runTask(store_->fullLoad(roomId)), std::logic_error);
}

} // namespace
} // namespace zv::test
