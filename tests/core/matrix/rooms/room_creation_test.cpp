// Room creation and the room list's favourite pinning without a homeserver: the state a new room is created
// with, the invitees a request names, the favourite orders a pin writes; then room creation over a real client
// whose homeserver is the fault server, which refuses a batch invitation, a push rule or a leave as a real
// server does only for reasons the tests cannot set up on demand.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/session/matrix_service.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/fault_server.h"
#include "tests/support/offline_client.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv {
namespace {

const QString kOwner = u"@owner:example.org"_s;

TEST(RoomCreationRules, TheInitialStateFollowsEncryptionAndDirectness)
{
    struct Case
    {
        const char* name;
        bool isDirect;
        bool encrypted;
        std::vector<std::string> types;
    };
    const std::vector<Case> cases{
        {"encrypted direct", true, true, {"m.room.encryption", "m.room.history_visibility"}},
        {"plain direct", true, false, {}},
        {"encrypted group", false, true, {"m.room.encryption", "m.room.history_visibility", "im.vanu.room_type"}},
        {"plain group", false, false, {"im.vanu.room_type", "m.room.history_visibility"}},
    };
    for (const Case& c : cases) {
        CreateRoomOptions options;
        options.isDirect = c.isDirect;
        options.enableEncryption = c.encrypted;
        std::vector<std::string> types;
        for (const json& event : options.initialState()) {
            types.push_back(event["type"].get<std::string>());
            EXPECT_EQ(event["state_key"], "") << c.name;
            if (event["type"] == "m.room.history_visibility") {
                EXPECT_EQ(event["content"], json({{"history_visibility", "shared"}})) << c.name;
            }
            if (event["type"] == "im.vanu.room_type") {
                EXPECT_EQ(event["content"], json({{"type", "group"}})) << c.name;
            }
            if (event["type"] == "m.room.encryption") {
                EXPECT_EQ(event["content"], json({{"algorithm", "m.megolm.v1.aes-sha2"}})) << c.name;
            }
        }
        EXPECT_EQ(types, c.types) << c.name;
    }
}

TEST(RoomCreationRules, InviteesAreTrimmedDeduplicatedAndCleanedOfTheOwnAndMalformedIds)
{
    struct Case
    {
        const char* name;
        QStringList invites;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"spaces, repeat, no at sign, own id, empty",
            {u"  @bob:example.org "_s, u"@bob:example.org"_s, u"bob:example.org"_s, u" @owner:example.org"_s, u""_s},
            {u"@bob:example.org"_s}},
        {"order kept", {u"@carol:example.org"_s, u"@bob:example.org"_s}, {u"@carol:example.org"_s, u"@bob:example.org"_s}},
        {"no server part", {u"@bob"_s, u"@"_s}, {}},
        {"only blanks", {u"   "_s}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreateRoomOptions::normalisedInvitees(c.invites, kOwner), c.expected) << c.name;
}

TEST(RoomCreationRules, TheFactoriesGiveTheirShapes)
{
    const auto dm = CreateRoomOptions::dm(u"@bob:example.org"_s);
    EXPECT_TRUE(dm.isDirect);
    EXPECT_TRUE(dm.enableEncryption);
    EXPECT_EQ(dm.invites, QStringList{u"@bob:example.org"_s});
    EXPECT_EQ(dm.preset, CreateRoomOptions::Preset::TrustedPrivateChat);
    EXPECT_EQ(dm.visibility, CreateRoomOptions::Visibility::Private);
    EXPECT_FALSE(dm.name);

    const auto group = CreateRoomOptions::privateGroup(std::nullopt, std::nullopt, false, {u"@bob:example.org"_s},
        u"Nhóm"_s, std::nullopt);
    EXPECT_FALSE(group.isDirect);
    EXPECT_EQ(group.preset, CreateRoomOptions::Preset::PrivateChat);
    EXPECT_EQ(group.visibility, CreateRoomOptions::Visibility::Private);
    const auto open = CreateRoomOptions::publicRoom(std::nullopt, std::nullopt, true, {}, u"Nhóm"_s, std::nullopt);
    EXPECT_EQ(open.preset, CreateRoomOptions::Preset::PublicChat);
    EXPECT_EQ(open.visibility, CreateRoomOptions::Visibility::Public);
    EXPECT_TRUE(open.enableEncryption);
}

TEST(FavouritePinning, ThePinnedOrderHalvesTheTopOrderUntilItIsTooSmallThenRenumbers)
{
    struct Case
    {
        const char* name;
        std::vector<double> others;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {"no other favourite", {}, {0.5}},
        {"top at 0.5", {0.5, 0.7}, {0.25}},
        {"top at 0.25", {0.25}, {0.125}},
        {"top at 0.0078125", {0.0078125, 0.5}, {0.00390625}},
        {"top exactly at the limit", {0.004}, {0.002}},
        {"top below the limit: four in all", {0.00390625, 0.0078125, 0.5}, {0.1, 0.3, 0.5, 0.7}},
        {"top below the limit: three in all", {0.001, 0.9}, {0.1, 0.366667, 0.633333}},
        {"unreadable top", {std::nan("")}, {0.1, 0.5}},
    };
    for (const Case& c : cases) {
        const auto orders = RoomListActions::pinnedOrders(c.others);
        ASSERT_EQ(orders.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < orders.size(); ++i)
            EXPECT_DOUBLE_EQ(orders[i], c.expected[i]) << c.name << " #" << i;
    }
}

// A real client and room service whose homeserver is the fault server.
class RoomCreationOverFaultServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        client_ = test::openOfflineClient(folder_.filePath(u"store.db"_s), server_.url(u""_s), kOwner,
                                          u"room creation test"_s);
        service_ = std::make_unique<MatrixRoomServiceImpl>(matrix_);
        service_->setClientSource([this] { return client_.get(); });
    }

    void TearDown() override
    {
        service_.reset();
        test::runTask(client_->dispose());
        platform::setRegistry(nullptr);
    }

    // A sync that brings the room as joined, so that the wait for the new room ends at once.
    void answerSyncWith(const QString& roomId)
    {
        const json room{{"state", {{"events", json::array({json{{"type", "m.room.create"}, {"state_key", ""},
            {"sender", kOwner.toStdString()}, {"event_id", "$c"}, {"origin_server_ts", 1},
            {"content", {{"room_version", "10"}}}}})}}},
            {"timeline", {{"events", json::array()}}}};
        const json sync{{"next_batch", "s1"}, {"rooms", {{"join", {{roomId.toStdString(), room}}}}}};
        server_.on("/_matrix/client/v3/sync", test::FaultReply::body(200, QByteArray::fromStdString(sync.dump()),
            "application/json"));
    }

    std::vector<json> bodiesOf(const QByteArray& pathPart) const
    {
        std::vector<json> bodies;
        for (const auto& request : server_.requests()) {
            if (request.method == "POST" && request.target.contains(pathPart))
                bodies.push_back(json::parse(request.body.toStdString()));
        }
        return bodies;
    }

    QByteArrayList targetsOf(const QByteArray& pathPart) const
    {
        QByteArrayList targets;
        for (const auto& request : server_.requests()) {
            if (request.target.contains(pathPart))
                targets.append(request.target);
        }
        return targets;
    }

    QTemporaryDir folder_;
    platform::PlatformRegistry registry_;
    test::FaultServer server_;
    std::unique_ptr<matrix::Client> client_;
    MatrixService matrix_{MatrixService::Dependencies{}};
    std::unique_ptr<MatrixRoomServiceImpl> service_;
};

const QByteArray kForbidden = R"({"errcode":"M_FORBIDDEN","errcode_note":"","error":"Invites refused"})";

TEST_F(RoomCreationOverFaultServer, ARefusedBatchInvitationCreatesTheGroupAgainAndInvitesOneByOne)
{
    const QString roomId = u"!new:example.org"_s;
    server_.onEach("/_matrix/client/v3/createRoom", {test::FaultReply::body(403, kForbidden, "application/json"),
        test::FaultReply::body(200, R"({"room_id":"!new:example.org"})", "application/json")});
    answerSyncWith(roomId);
    server_.on("/_matrix/client/v3/rooms/%21new%3Aexample.org/invite", test::FaultReply::body(200, "{}", "application/json"));

    auto options = CreateRoomOptions::privateGroup(std::nullopt, std::nullopt, false,
        {u" @carol:example.org"_s, u"@bob:example.org"_s, u"@carol:example.org"_s, u"nobody"_s, kOwner}, u"   "_s,
        u" Chủ đề "_s);
    const QString created = test::runTask(service_->creation().createRoom(options), 30s);
    EXPECT_EQ(created, roomId);

    const auto creations = bodiesOf("/createRoom");
    ASSERT_EQ(creations.size(), 2u);
    const json initialState = json::array({
        json{{"type", "im.vanu.room_type"}, {"state_key", ""}, {"content", {{"type", "group"}}}},
        json{{"type", "m.room.history_visibility"}, {"state_key", ""}, {"content", {{"history_visibility", "shared"}}}},
    });
    EXPECT_EQ(creations[0]["invite"], json::array({"@carol:example.org", "@bob:example.org"}));
    EXPECT_FALSE(creations[0].value("is_direct", false));
    EXPECT_EQ(creations[0]["initial_state"], initialState);
    EXPECT_FALSE(creations[0].contains("name")) << "a name of spaces is not sent";
    EXPECT_EQ(creations[0]["topic"], "Chủ đề");
    EXPECT_EQ(creations[0]["preset"], "private_chat");
    EXPECT_FALSE(creations[1].contains("invite"));
    EXPECT_FALSE(creations[1].value("is_direct", false));
    EXPECT_EQ(creations[1]["initial_state"], initialState);
    EXPECT_EQ(creations[1]["topic"], "Chủ đề");

    const auto invites = bodiesOf("/invite");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[0]["user_id"], "@carol:example.org");
    EXPECT_EQ(invites[1]["user_id"], "@bob:example.org");
    ASSERT_TRUE(client_->room(roomId));
}

TEST_F(RoomCreationOverFaultServer, ARefusalWithoutInviteesOrOfADirectRoomReachesTheCallerAfterOneRequest)
{
    struct Case
    {
        const char* name;
        CreateRoomOptions options;
    };
    const std::vector<Case> cases{
        {"direct room", CreateRoomOptions::dm(u"@bob:example.org"_s)},
        {"group without invitees", CreateRoomOptions::privateGroup(std::nullopt, std::nullopt, true,
                                       {kOwner, u"  "_s}, u"Nhóm"_s, std::nullopt)},
    };
    server_.on("/_matrix/client/v3/createRoom", test::FaultReply::body(403, kForbidden, "application/json"));
    for (const Case& c : cases) {
        const auto before = bodiesOf("/createRoom").size();
        EXPECT_ANY_THROW(test::runTask(service_->creation().createRoom(c.options), 30s)) << c.name;
        EXPECT_EQ(bodiesOf("/createRoom").size(), before + 1) << c.name;
    }
    EXPECT_TRUE(targetsOf("/invite").isEmpty());
}

TEST_F(RoomCreationOverFaultServer, CreateDMRefusesEmptyMalformedAndOwnIdsWithoutARequest)
{
    for (const QString& userId : {u""_s, u"   "_s, u"bob"_s, u"@bob"_s, kOwner, u" @owner:example.org "_s})
        EXPECT_THROW(test::runTask(service_->creation().createDM(userId), 30s), std::invalid_argument)
            << userId.toStdString();
    EXPECT_TRUE(bodiesOf("/createRoom").empty());
}

TEST_F(RoomCreationOverFaultServer, RefusedRoomActionsReportFailureAndPutBackWhatTheAccountHolds)
{
    const QString roomId = u"!held:example.org"_s;
    answerSyncWith(roomId);
    test::runTask(client_->oneShotSync(10s));
    ASSERT_TRUE(client_->room(roomId));
    const auto refusal = test::FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"down"})", "application/json");
    server_.on("/_matrix/client/v3/pushrules/global/override/%21held%3Aexample.org", refusal);
    server_.on("/_matrix/client/v3/rooms/%21held%3Aexample.org/leave", test::FaultReply::body(403,
        R"({"errcode":"M_FORBIDDEN","error":"no"})", "application/json"));

    EXPECT_FALSE(test::runTask(service_->actions().setNotificationLevel(roomId, matrix::PushRuleState::DontNotify)));
    // The next list reads the level the account's rules give again.
    EXPECT_EQ(service_->getRoomPushRuleState(roomId), matrix::PushRuleState::Notify);

    EXPECT_FALSE(test::runTask(service_->actions().leaveRoom(roomId)));
    EXPECT_TRUE(client_->room(roomId));
    EXPECT_TRUE(targetsOf("/forget").isEmpty());

    // Pinning fails towards the caller.
    EXPECT_ANY_THROW(test::runTask(service_->actions().toggleFavorite(roomId)));
}

} // namespace
} // namespace zv
