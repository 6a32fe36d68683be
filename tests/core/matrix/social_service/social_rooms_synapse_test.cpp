// The user's own social rooms against the local homeserver: the four rooms as they are created (the request
// bodies on the wire, the state the server holds, the space links, tags and notification settings), one wall
// for calls made together, and which rooms count as the user's own when others took the alias, wrote the
// user's name into a partition or sent invitations.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/core/matrix/social_service/room_settings_reads.h"
#include "tests/support/fault_server.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;

// Keeps the body of every /createRoom request as it went out; while dropJoinsAt is set, joins go there.
class CreateRoomBodies final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (request.method == "POST" && request.url.path().endsWith(u"/createRoom"_s))
            bodies.push_back(request.body);
        if (dropJoinsAt && request.method == "POST" && request.url.path().contains(u"/join/"_s))
            request.url = *dropJoinsAt;
        co_return platform::http::HttpDecision::proceed();
    }
    std::vector<QByteArray> bodies;
    std::optional<QUrl> dropJoinsAt;
};

class SocialRoomsSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(test::registerUser(u"social-rooms"_s));
        client_ = clients_.open(&me_, wire_);
        rooms_.setClientSource([this] { return client_; });
        service_.attachRoomService(&rooms_);
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    void sync(matrix::Client* client) { runTask(client->oneShotSync(30s)); }

    json state(matrix::Client* client, const QString& roomId, const QString& type, const QString& key = {})
    {
        return runTask(matrix::getStateEvent(client->api(), roomId, type, key));
    }

    bool muted(const QString& roomId) { return test::isMutedOnServer(*client_, roomId); }

    QStringList tags(const QString& roomId) { return test::roomTagsOnServer(*client_, roomId); }

    QString roomIdOf(const std::shared_ptr<matrix::Room>& room) { return room ? room->id() : QString(); }

    test::SignedInClients clients_;
    std::shared_ptr<CreateRoomBodies> wire_ = std::make_shared<CreateRoomBodies>();
    test::TestUser me_;
    matrix::Client* client_ = nullptr;
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl rooms_{matrix_};
    MatrixSocialService service_{[this] { return client_; }};
};

TEST_F(SocialRoomsSynapse, TheFourRoomsAreMadeExactlyLinkedTaggedAndSilencedButTheOwnWalls)
{
    const auto wall = runTask(service_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    const auto friends = runTask(service_.ensureMySocialRoom(u"friends"_s, true));
    ASSERT_TRUE(friends);
    const auto story = runTask(service_.ensureMySocialRoom(u"story"_s, true));
    ASSERT_TRUE(story);

    // Root space first, then the three rooms, in the order of the calls; version 12 leaves the creator out
    // of "users".
    const std::string me = me_.userId.toStdString();
    const std::string local = me_.localpart.toStdString();
    ASSERT_EQ(wire_->bodies.size(), 4u);
    EXPECT_EQ(wire_->bodies[0].toStdString(),
        R"({"preset":"private_chat","visibility":"private","name":"Không gian Mạng xã hội Cá nhân","topic":"app.social.root",)"
        R"("invite":[],"creation_content":{"type":"app.social.root","m.federate":true},)"
        R"("initial_state":[{"type":"app.social.partition","state_key":"","content":{"partition":"root","owner":")" + me
            + R"(","version":"1.0"}}]})");
    EXPECT_EQ(wire_->bodies[1].toStdString(),
        R"({"preset":"public_chat","visibility":"private","name":"Bảng tin Công khai","topic":"app.social.timeline.public",)"
        R"("room_alias_name":"social_timeline_)" + local + R"(","invite":[],)"
        R"("creation_content":{"type":"app.social.timeline","m.federate":true},)"
        R"("power_level_content_override":{"users":{},"users_default":0,"events":{"app.social.post":100,)"
        R"("app.social.comment":0,"m.room.encrypted":0,"m.reaction":0,"m.room.redaction":0,"m.room.message":100,"m.room.name":100,)"
        R"("m.room.avatar":100,"m.room.topic":100,"app.social.profile":100,"app.social.partition":100},)"
        R"("events_default":50,"state_default":100,"invite":100,"kick":100,"ban":100,"redact":100},)"
        R"("initial_state":[{"type":"m.room.history_visibility","state_key":"","content":{"history_visibility":"world_readable"}},)"
        R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"public"}},)"
        R"({"type":"m.room.guest_access","state_key":"","content":{"guest_access":"can_join"}},)"
        R"({"type":"app.social.partition","state_key":"","content":{"partition":"public","owner":")" + me
            + R"(","version":"1.0"}}]})");
    const json friendsBody = json::parse(wire_->bodies[2].toStdString());
    EXPECT_FALSE(friendsBody.contains("room_alias_name"));
    EXPECT_EQ(friendsBody.at("preset"), "private_chat");
    EXPECT_EQ(friendsBody.at("initial_state").at(1).at("type"), "m.room.encryption");
    const json storyBody = json::parse(wire_->bodies[3].toStdString());
    EXPECT_EQ(storyBody.at("room_alias_name"), "social_story_" + local);
    EXPECT_EQ(storyBody.at("power_level_content_override").at("events").at("app.social.story"), 100);
    EXPECT_FALSE(storyBody.at("power_level_content_override").at("events").contains("app.social.comment"));

    // What the server made of them. The aliases carry the user id's server part, the space links the
    // homeserver's host (127.0.0.1 here).
    const QString host = client_->homeserver().host();
    ASSERT_NE(host, u"localhost"_s);
    EXPECT_EQ(state(client_, wall->id(), u"m.room.canonical_alias"_s).value("alias", ""),
        "#social_timeline_" + local + ":localhost");
    EXPECT_EQ(state(client_, story->id(), u"m.room.canonical_alias"_s).value("alias", ""),
        "#social_story_" + local + ":localhost");
    EXPECT_EQ(state(client_, friends->id(), u"m.room.encryption"_s).value("rotation_period_msgs", 0), 100);
    EXPECT_EQ(state(client_, friends->id(), u"m.room.history_visibility"_s).value("history_visibility", ""), "shared");
    const json levels = state(client_, wall->id(), u"m.room.power_levels"_s);
    EXPECT_FALSE(levels.at("users").contains(me));
    EXPECT_EQ(levels.at("events").at("app.social.post"), 100);
    EXPECT_EQ(levels.at("events_default"), 50);

    const auto ids = service_.getMySocialSpaceIds();
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.at(u"public_room_id"_s), wall->id());
    EXPECT_EQ(ids.at(u"friends_room_id"_s), friends->id());
    EXPECT_EQ(ids.at(u"story_room_id"_s), story->id());
    const QString root = ids.at(u"root_space_id"_s);
    for (const auto& room : {wall, friends, story}) {
        EXPECT_EQ(state(client_, root, u"m.space.child"_s, room->id()), (json{{"via", {host.toStdString()}}}));
        EXPECT_EQ(state(client_, room->id(), u"m.space.parent"_s, root),
            (json{{"via", {host.toStdString()}}, {"canonical", true}}));
        const QStringList roomTags = tags(room->id());
        EXPECT_TRUE(roomTags.contains(u"app.social.space"_s)) << room->id().toStdString();
        EXPECT_TRUE(roomTags.contains(u"m.lowpriority"_s)) << room->id().toStdString();
    }
    EXPECT_FALSE(muted(wall->id()));
    EXPECT_FALSE(muted(friends->id()));
    EXPECT_TRUE(muted(story->id()));

    // Once recorded, the rooms are found again without another creation.
    sync(client_);
    EXPECT_EQ(roomIdOf(runTask(service_.ensureMySocialRoom(u"public"_s, false))), wall->id());
    EXPECT_EQ(roomIdOf(runTask(service_.ensureMySocialRoom(u"story"_s, true))), story->id());
    EXPECT_EQ(wire_->bodies.size(), 4u);
}

TEST_F(SocialRoomsSynapse, TwoCallsMadeTogetherMakeOneWall)
{
    // The friends wall has no alias that would lead the second call to the first one's room.
    auto first = service_.ensureMySocialRoom(u"friends"_s, true);
    auto second = service_.ensureMySocialRoom(u"friends"_s, true);
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->id(), b->id());
    int walls = 0;
    for (const QByteArray& body : wire_->bodies)
        walls += body.contains("\"app.social.timeline.friends\"") ? 1 : 0;
    EXPECT_EQ(walls, 1);
}

TEST_F(SocialRoomsSynapse, OnlyRoomsTheUserMadeOrPartitionedAreTheOwnWallAndOnlyTrustedInvitationsAreJoined)
{
    const test::TestUser squatter = runTask(test::registerUser(u"social-squat"_s));
    matrix::Client* squatterClient = clients_.open(&squatter);
    const test::TestUser stranger = runTask(test::registerUser(u"social-stranger"_s));
    matrix::Client* strangerClient = clients_.open(&stranger);
    const test::TestUser lan = runTask(test::registerUser(u"social-friend"_s));
    matrix::Client* lanClient = clients_.open(&lan);

    // Someone took the own alias first.
    matrix::CreateRoomOptions squat;
    squat.preset = matrix::RoomPreset::PublicChat;
    squat.roomAliasName = u"social_timeline_"_s + me_.localpart;
    squat.creationContent = {{"type", "app.social.timeline"}};
    const QString squatted = runTask(matrix::createRoom(squatterClient->api(), squat));

    // A room whose partition names the user as owner, written by someone else, that the user joined.
    matrix::CreateRoomOptions claimed;
    claimed.preset = matrix::RoomPreset::PublicChat;
    claimed.initialState.push_back({u"app.social.partition"_s, QString(),
        {{"partition", "public"}, {"owner", me_.userId.toStdString()}, {"version", "1.0"}}});
    const QString partitioned = runTask(matrix::createRoom(squatterClient->api(), claimed));
    runTask(client_->joinRoom(partitioned));

    // Invitations to social rooms: from a stranger, and from a followed friend.
    const auto invitation = [&](matrix::Client* from) {
        matrix::CreateRoomOptions room;
        room.invite = {me_.userId};
        room.creationContent = {{"type", "app.social.timeline"}};
        room.initialState.push_back({u"app.social.partition"_s, QString(), {{"partition", "friends"}}});
        return runTask(matrix::createRoom(from->api(), room));
    };
    const QString fromStranger = invitation(strangerClient);
    const QString fromFriend = invitation(lanClient);
    runTask(service_.mutateAccountData(u"app.social.following"_s, [&](const std::optional<json>&) {
        return nlohmann::ordered_json{{"following", {{lan.userId.toStdString(), json::object()}}}};
    }));
    sync(client_);

    // The squatted alias is left and the wall made without it.
    const auto wall = runTask(service_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    EXPECT_NE(wall->id(), squatted);
    EXPECT_NE(wall->id(), partitioned);
    ASSERT_FALSE(wire_->bodies.empty());
    EXPECT_FALSE(json::parse(wire_->bodies.back().toStdString()).contains("room_alias_name"));
    sync(client_);
    ASSERT_TRUE(client_->room(squatted));
    EXPECT_EQ(client_->room(squatted)->membership(), matrix::Membership::Leave);

    struct Row
    {
        QString roomId;
        bool ownWall;
        bool muted;
    };
    const std::vector<Row> table{
        {wall->id(), true, false},
        {partitioned, false, true},
    };
    for (const Row& row : table) {
        const auto room = client_->room(row.roomId);
        ASSERT_TRUE(room) << row.roomId.toStdString();
        EXPECT_EQ(service_.isOwnedPersonalTimelineRoom(*room, me_.userId), row.ownWall) << row.roomId.toStdString();
        runTask(service_.applySilentSocialRoomSettings(room));
        EXPECT_EQ(muted(row.roomId), row.muted) << row.roomId.toStdString();
    }
    EXPECT_FALSE(service_.findExistingOwnedSocialRoom(*client_, u"friends"_s));
    EXPECT_EQ(roomIdOf(service_.findExistingOwnedSocialRoom(*client_, u"public"_s)), wall->id());

    // Collecting the social rooms joins only the friend's invitation.
    const auto collected = runTask(service_.collectJoinedSocialRooms(client_));
    QStringList collectedIds;
    for (const auto& room : collected)
        collectedIds.append(room->id());
    EXPECT_EQ(collectedIds.value(0), wall->id());
    EXPECT_TRUE(collectedIds.contains(partitioned));
    for (int attempt = 0; attempt < 40 && client_->room(fromFriend)->membership() != matrix::Membership::Join; ++attempt)
        runTask(QCoro::sleepFor(50ms));
    EXPECT_EQ(client_->room(fromFriend)->membership(), matrix::Membership::Join);
    sync(client_);
    EXPECT_EQ(client_->room(fromStranger)->membership(), matrix::Membership::Invite);
    EXPECT_EQ(client_->room(fromFriend)->membership(), matrix::Membership::Join);
}

TEST_F(SocialRoomsSynapse, ARecordedWallThatRefusesIsSkippedForGoodWhileADroppedJoinEndsWithNone)
{
    const test::TestUser other = runTask(test::registerUser(u"social-other"_s));
    matrix::Client* otherClient = clients_.open(&other);
    matrix::CreateRoomOptions closed;
    closed.preset = matrix::RoomPreset::PrivateChat;
    const QString refusing = runTask(matrix::createRoom(otherClient->api(), closed));
    const auto record = [&](const QString& id) {
        runTask(service_.mutateAccountData(u"app.social.spaces"_s, [id](const std::optional<json>&) {
            return nlohmann::ordered_json{{"public_room_id", id.toStdString()}};
        }));
    };
    record(refusing);

    // A join that never gets an answer may pass: nothing is made, and the record is tried again later.
    test::FaultServer faults;
    test::FaultReply dropped;
    dropped.raw = "\r\n";
    faults.on("/join", dropped);
    wire_->dropJoinsAt = faults.url(u"/join"_s);
    EXPECT_FALSE(runTask(service_.ensureMySocialRoom(u"public"_s, true)));
    EXPECT_TRUE(wire_->bodies.empty());
    wire_->dropJoinsAt.reset();

    // The server's refusal marks the room: a wall is made and recorded instead.
    const auto wall = runTask(service_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    EXPECT_NE(wall->id(), refusing);
    EXPECT_EQ(service_.getMySocialSpaceIds().at(u"public_room_id"_s), wall->id());
    const std::size_t made = wire_->bodies.size();

    // Recorded again, the refusing room is not asked again: the own wall the client holds is found and the
    // record follows it.
    sync(client_);
    record(refusing);
    EXPECT_EQ(roomIdOf(runTask(service_.ensureMySocialRoom(u"public"_s, true))), wall->id());
    EXPECT_EQ(wire_->bodies.size(), made);
    for (int attempt = 0; attempt < 40 && service_.getMySocialSpaceIds().at(u"public_room_id"_s) != wall->id(); ++attempt)
        runTask(QCoro::sleepFor(50ms));
    EXPECT_EQ(service_.getMySocialSpaceIds().at(u"public_room_id"_s), wall->id());
}

TEST_F(SocialRoomsSynapse, PublicRoomsAreMadeJoinableAndReachableAndActionsGoWhereTheirEventIs)
{
    const std::string local = me_.localpart.toStdString();
    // A wall made elsewhere: invite-only, history for members, no alias.
    matrix::CreateRoomOptions bare;
    bare.preset = matrix::RoomPreset::PrivateChat;
    bare.initialState.push_back({u"app.social.partition"_s, QString(),
        {{"partition", "public"}, {"owner", me_.userId.toStdString()}, {"version", "1.0"}}});
    bare.initialState.push_back({u"m.room.history_visibility"_s, QString(), {{"history_visibility", "shared"}}});
    const QString wallId = runTask(matrix::createRoom(client_->api(), bare));
    // A story room whose canonical alias is set already.
    matrix::CreateRoomOptions aliased;
    aliased.preset = matrix::RoomPreset::PublicChat;
    aliased.roomAliasName = u"mine_"_s + me_.localpart;
    aliased.creationContent = {{"type", "app.social.story"}};
    const QString storyId = runTask(matrix::createRoom(client_->api(), aliased));
    matrix::CreateRoomOptions group;
    group.name = u"Nhóm dự án"_s;
    const QString groupId = runTask(matrix::createRoom(client_->api(), group));
    const QString postId = runTask(matrix::sendEvent(client_->api(), groupId, u"app.social.post"_s,
        matrix::Client::newTransactionId(), json{{"text", "Xin chào"}}));
    sync(client_);

    // Social rooms go low in other clients' lists, with no other tag; the group chat does not.
    runTask(service_.hideSocialRoomsFromExternalClients());
    EXPECT_EQ(tags(storyId), QStringList{u"m.lowpriority"_s});
    EXPECT_EQ(tags(wallId), QStringList{u"m.lowpriority"_s});
    EXPECT_TRUE(tags(groupId).isEmpty());

    runTask(service_.ensurePublicRoomAliasesAndAccess(client_->room(wallId), u"public"_s));
    EXPECT_EQ(state(client_, wallId, u"m.room.join_rules"_s).value("join_rule", ""), "public");
    EXPECT_EQ(state(client_, wallId, u"m.room.history_visibility"_s).value("history_visibility", ""), "world_readable");
    const QString primary = u"#social_timeline_%1:localhost"_s.arg(me_.localpart);
    EXPECT_EQ(runTask(matrix::getRoomAlias(client_->api(), primary)).roomId, wallId);
    EXPECT_EQ(state(client_, wallId, u"m.room.canonical_alias"_s), (json{{"alias", primary.toStdString()}}));

    runTask(service_.ensurePublicRoomAliasesAndAccess(client_->room(storyId), u"story"_s));
    EXPECT_EQ(runTask(matrix::getRoomAlias(client_->api(), u"#social_story_%1:localhost"_s.arg(me_.localpart))).roomId,
        storyId);
    EXPECT_EQ(state(client_, storyId, u"m.room.canonical_alias"_s).value("alias", ""), "#mine_" + local + ":localhost");

    // The room holding the event, before the own wall; a joined preferred room before both.
    EXPECT_EQ(roomIdOf(runTask(service_.resolveSocialActionRoom(postId, std::nullopt, false))), groupId);
    EXPECT_EQ(roomIdOf(runTask(service_.resolveSocialActionRoom(postId, storyId, false))), storyId);
    // An event found in no room, and a local id, go nowhere, not into the own wall.
    EXPECT_EQ(roomIdOf(runTask(service_.resolveSocialActionRoom(u"$missing"_s, std::nullopt, false))), QString());
    EXPECT_EQ(roomIdOf(runTask(service_.resolveSocialActionRoom(u"$missing"_s, std::nullopt, true))), QString());
    EXPECT_EQ(roomIdOf(runTask(service_.resolveSocialActionRoom(u"post_1_local"_s, std::nullopt, true))), QString());
}

} // namespace
} // namespace zv
