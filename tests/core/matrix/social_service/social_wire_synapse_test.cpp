// What the social service puts on the wire, byte for byte and key by key, against the local homeserver, and that
// another account (or the user's other device, for account data) reads it back: the four own rooms on a server
// whose new rooms are of version 10 (creators listed in the power levels), each account-data object of the
// stores, and the governance and report events of the company feed room. Times come from a fixed clock.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/social/social_governance.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using json = nlohmann::json;
using test::runTask;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Keeps every body the client sends, by method and path. With roomVersion set, the server's capabilities name
// that version as the default of new rooms, and each /createRoom asks the server for it (after its body was
// kept as the client made it): the homeserver of these tests makes version 12 otherwise.
class WireBodies final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (roomVersion && request.method == "GET" && request.url.path().endsWith(u"/capabilities"_s)) {
            platform::http::HttpResponse response;
            response.status = 200;
            response.headers = platform::http::HttpHeaders{{"Content-Type", "application/json"}};
            response.url = request.url;
            response.body = QByteArray(R"({"capabilities":{"m.room_versions":{"default":")") + *roomVersion
                + R"(","available":{")" + *roomVersion + R"(":"stable"}}}})";
            co_return platform::http::HttpDecision::answer(std::move(response));
        }
        if (request.method == "PUT" || request.method == "POST")
            sent.push_back({request.method, request.url.path(), request.body});
        if (roomVersion && request.method == "POST" && request.url.path().endsWith(u"/createRoom"_s)) {
            auto body = nlohmann::ordered_json::parse(request.body.toStdString());
            body["room_version"] = roomVersion->toStdString();
            request.body = QByteArray::fromStdString(body.dump());
        }
        co_return platform::http::HttpDecision::proceed();
    }

    struct Sent
    {
        QByteArray method;
        QString path;
        QByteArray body;
    };
    // The bodies sent to paths that contain `part`, in order.
    std::vector<std::string> bodiesTo(const QString& part) const
    {
        std::vector<std::string> bodies;
        for (const Sent& request : sent) {
            if (request.path.contains(part))
                bodies.push_back(request.body.toStdString());
        }
        return bodies;
    }
    std::string lastBodyTo(const QString& part) const
    {
        const auto bodies = bodiesTo(part);
        return bodies.empty() ? std::string() : bodies.back();
    }

    std::optional<QByteArray> roomVersion;
    std::vector<Sent> sent;
};

const QString kNow = u"2026-12-28T09:30:00.125"_s;

class SocialWireSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(test::registerUser(u"wire-me"_s));
        other_ = runTask(test::registerUser(u"wire-other"_s));
        client_ = clients_.open(&me_, wire_);
        otherClient_ = clients_.open(&other_);
        // The user's other device reads the account data back.
        const test::TestUser secondDevice = runTask(test::passwordLogin(me_));
        secondDevice_ = clients_.open(&secondDevice);
        rooms_.setClientSource([this] { return client_; });
        service_.attachRoomService(&rooms_);
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    void sync()
    {
        for (matrix::Client* client : {client_, otherClient_, secondDevice_})
            runTask(client->oneShotSync(30s));
    }

    json state(matrix::Client* client, const QString& roomId, const QString& type, const QString& key = {})
    {
        return runTask(matrix::getStateEvent(client->api(), roomId, type, key));
    }

    test::SignedInClients clients_;
    std::shared_ptr<WireBodies> wire_ = std::make_shared<WireBodies>();
    test::TestUser me_;
    test::TestUser other_;
    matrix::Client* client_ = nullptr;
    matrix::Client* otherClient_ = nullptr;
    matrix::Client* secondDevice_ = nullptr;
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl rooms_{matrix_};
    MatrixSocialService service_{[this] { return client_; },
        [] { return *MicroDateTime::fromIso8601String(kNow); }};
};

TEST_F(SocialWireSynapse, TheFourRoomsOfVersion10ListTheCreatorAndAnotherAccountReadsThemBack)
{
    wire_->roomVersion = "10";
    const auto wall = runTask(service_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    const auto friends = runTask(service_.ensureMySocialRoom(u"friends"_s, true));
    ASSERT_TRUE(friends);
    const auto story = runTask(service_.ensureMySocialRoom(u"story"_s, true));
    ASSERT_TRUE(story);

    // Below version 12 the creator is listed among "users" at 100.
    const std::string me = utf8(me_.userId);
    const std::string local = utf8(me_.localpart);
    const std::string partition = R"({"type":"app.social.partition","state_key":"","content":{"partition":")";
    const std::string owner = R"(","owner":")" + me + R"(","version":"1.0"}}]})";
    const std::string timelineLevels = R"("power_level_content_override":{"users":{")" + me
        + R"(":100},"users_default":0,"events":{"app.social.post":100,"app.social.comment":0,"m.room.encrypted":0,)"
          R"("m.reaction":0,"m.room.redaction":0,"m.room.message":100,"m.room.name":100,"m.room.avatar":100,)"
          R"("m.room.topic":100,)"
          R"("app.social.profile":100,"app.social.partition":100},"events_default":50,"state_default":100,)"
          R"("invite":100,"kick":100,"ban":100,"redact":100},)";
    const std::string publicAccess =
        R"("initial_state":[{"type":"m.room.history_visibility","state_key":"","content":{"history_visibility":"world_readable"}},)"
        R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"public"}},)"
        R"({"type":"m.room.guest_access","state_key":"","content":{"guest_access":"can_join"}},)";
    const std::vector<std::string> expected{
        R"({"preset":"private_chat","visibility":"private","name":"Không gian Mạng xã hội Cá nhân","topic":"app.social.root",)"
        R"("invite":[],"creation_content":{"type":"app.social.root","m.federate":true},"initial_state":[)"
            + partition + "root" + owner,
        R"({"preset":"public_chat","visibility":"private","name":"Bảng tin Công khai","topic":"app.social.timeline.public",)"
        R"("room_alias_name":"social_timeline_)" + local + R"(","invite":[],)"
        R"("creation_content":{"type":"app.social.timeline","m.federate":true},)" + timelineLevels + publicAccess
            + partition + "public" + owner,
        R"({"preset":"private_chat","visibility":"private","name":"Bảng tin Bạn bè","topic":"app.social.timeline.friends",)"
        R"("invite":[],"creation_content":{"type":"app.social.timeline","m.federate":true},)" + timelineLevels
            + R"("initial_state":[{"type":"m.room.history_visibility","state_key":"","content":{"history_visibility":"shared"}},)"
              R"({"type":"m.room.encryption","state_key":"","content":{"algorithm":"m.megolm.v1.aes-sha2",)"
              R"("rotation_period_ms":604800000,"rotation_period_msgs":100}},)"
            + partition + "friends" + owner,
        R"({"preset":"public_chat","visibility":"private","name":"Tin 24h","topic":"app.social.story",)"
        R"("room_alias_name":"social_story_)" + local + R"(","invite":[],)"
        R"("creation_content":{"type":"app.social.story","m.federate":true},)"
        R"("power_level_content_override":{"users":{")" + me
            + R"(":100},"users_default":0,"events":{"app.social.story":100,"m.reaction":0,"m.room.redaction":0,)"
              R"("m.room.message":100,)"
              R"("m.room.name":100,"m.room.avatar":100,"m.room.topic":100,"app.social.profile":100,)"
              R"("app.social.partition":100},"events_default":50,"state_default":100,"invite":100,"kick":100,)"
              R"("ban":100,"redact":100},)"
            + publicAccess + partition + "story" + owner,
    };
    EXPECT_EQ(wire_->bodiesTo(u"/createRoom"_s), expected);

    // The space ids, each write laid over the stored object.
    const auto ids = service_.getMySocialSpaceIds();
    const std::string root = utf8(ids.at(u"root_space_id"_s));
    const std::string stamp = R"("updated_at":")" + utf8(kNow) + R"(")";
    EXPECT_EQ(wire_->bodiesTo(u"/account_data/app.social.spaces"_s),
        (std::vector<std::string>{
            R"({"public_room_id":")" + utf8(wall->id()) + R"(","root_space_id":")" + root + R"(",)" + stamp + "}",
            R"({"public_room_id":")" + utf8(wall->id()) + R"(","root_space_id":")" + root + R"(",)" + stamp
                + R"(,"friends_room_id":")" + utf8(friends->id()) + R"("})",
            R"({"friends_room_id":")" + utf8(friends->id()) + R"(","public_room_id":")" + utf8(wall->id())
                + R"(","root_space_id":")" + root + R"(",)" + stamp + R"(,"story_room_id":")" + utf8(story->id())
                + R"("})"}));

    // The rooms are of version 10, and another account that joins the public rooms finds the creator at 100.
    for (const auto& room : {wall, story}) {
        runTask(matrix::joinRoom(otherClient_->api(), room->id()));
        EXPECT_EQ(state(otherClient_, room->id(), u"m.room.create"_s).value("room_version", ""), "10");
        const json levels = state(otherClient_, room->id(), u"m.room.power_levels"_s);
        EXPECT_EQ(levels.at("users").at(me), 100) << levels.dump();
        EXPECT_EQ(levels.at("events_default"), 50);
    }
    EXPECT_EQ(state(client_, friends->id(), u"m.room.create"_s).value("room_version", ""), "10");
    // The other device reads the ids back.
    sync();
    const auto spaces = secondDevice_->rooms().accountData(u"app.social.spaces"_s);
    ASSERT_TRUE(spaces);
    EXPECT_EQ(*spaces, json::parse(wire_->lastBodyTo(u"/account_data/app.social.spaces"_s)));
}

// Each store's object as it goes out, and as the user's other device reads it after a sync.
TEST_F(SocialWireSynapse, EachAccountDataObjectGoesOutExactlyAndTheOtherDeviceReadsItBack)
{
    const std::string stamp = R"("updated_at":")" + utf8(kNow) + R"(")";
    const std::string other = utf8(other_.userId);
    struct Row
    {
        const char* type;
        std::function<void()> write;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"im.vanu.social.preferences",
            [&] {
                runTask(service_.savePreference(u"feed_sort"_s, "latest"));
                runTask(service_.savePreference(u"show_stories"_s, false));
            },
            R"({"feed_sort":"latest","show_stories":false})"},
        {"im.vanu.social.read_notifications",
            [&] { runTask(service_.markNotificationsReadInAccountData({u"n2"_s, u" n1 "_s, u"n2"_s, u" "_s})); },
            R"({"ids":["n1","n2"],)" + stamp + "}"},
        {"im.vanu.social.comments_index",
            [&] { runTask(service_.removeCommentFromAccountData(u"c7"_s)); },
            R"({"comments":[],"deleted_ids":["c7"],)" + stamp + "}"},
        {"im.vanu.social.my_posts",
            [&] { runTask(service_.deletePersonalPostFromAccountData(u"post_1"_s)); },
            R"({"posts":[],)" + stamp + "}"},
        {"im.vanu.social.saved_posts",
            [&] { runTask(service_.removePostFromBookmarks(u"post_1"_s)); },
            R"({"saved_posts":[],)" + stamp + "}"},
        {"im.vanu.social.profile",
            [&] { runTask(service_.saveWorkStatus(u" Đang họp "_s)); },
            R"({"updated_at":")" + utf8(kNow) + R"(","work_status":"Đang họp"})"},
        {"im.vanu.social.preferences",
            [&] { runTask(service_.toggleProfileLike(other_.userId)); },
            R"({"feed_sort":"latest","liked_profiles":[")" + other + R"("],"show_stories":false,)" + stamp + "}"},
        {"im.vanu.social.friends",
            [&] { runTask(service_.removeFriendSharing(other_.userId)); },
            R"({"accepted_friends":[],)" + stamp + "}"},
        {"app.social.following",
            [&] { runTask(service_.unfollowUser(other_.userId)); },
            R"({"following":{},)" + stamp + "}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        row.write();
        const std::string sent = wire_->lastBodyTo(u"/account_data/"_s + QString::fromLatin1(row.type));
        EXPECT_EQ(sent, row.expected);
        sync();
        const auto read = secondDevice_->rooms().accountData(QString::fromLatin1(row.type));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, json::parse(sent));
    }
}

// An administrator's action and a member's report as the company feed room and the publishers' account data get
// them, and as the other account reads the events from the room.
TEST_F(SocialWireSynapse, GovernanceAndReportEventsGoOutExactlyAndTheOtherAccountReadsThem)
{
    matrix::CreateRoomOptions feed;
    feed.preset = matrix::RoomPreset::PublicChat;
    const QString feedId = runTask(matrix::createRoom(client_->api(), feed));
    runTask(matrix::joinRoom(otherClient_->api(), feedId));
    MatrixSocialService::configure({feedId, {me_.userId}});
    MatrixSocialService admin{[this] { return client_; }, [] { return *MicroDateTime::fromIso8601String(kNow); }};
    sync();

    runTask(admin.publishAdminGovernanceAction(u"ban_user"_s, {{"user_id", utf8(other_.userId)}}, u"Khóa tài khoản"_s));
    runTask(admin.submitModerationReport(u"$post1"_s, u"Spam"_s));

    const std::string me = utf8(me_.userId);
    const std::string name = utf8(me_.localpart);
    const std::string ms = std::to_string(MicroDateTime::fromIso8601String(kNow)->microsecondsSinceEpoch() / 1000);
    const std::string now = utf8(kNow);
    // The action's id is its time and a hash of the action: read from what went out, checked by its form.
    const json sentAction = json::parse(wire_->lastBodyTo(u"/send/app.social.admin.action/"_s));
    const std::string actionId = sentAction.at("id").get<std::string>();
    EXPECT_EQ(actionId.rfind("adm_" + ms + "_", 0), 0u) << actionId;
    const std::string action = R"({"id":")" + actionId + R"(","action":"ban_user","actor_id":")" + me
        + R"(","actor_name":")" + name + R"(","summary":"Khóa tài khoản","timestamp":")" + now + R"(","user_id":")"
        + utf8(other_.userId) + R"("})";
    EXPECT_EQ(wire_->lastBodyTo(u"/send/app.social.admin.action/"_s),
        R"({"msgtype":"m.notice","body":"[ADMIN_GOVERNANCE] Khóa tài khoản","app.social.admin.action":)" + action
            + "," + action.substr(1));
    const std::string report = R"({"id":"rpt_)" + ms + "_" + std::to_string(std::abs(socialTextHash(u"$post1"_s)))
        + R"(","type":"im.vanu.moderation.report","post_id":"$post1","reason":"Spam","reporter_id":")" + me
        + R"(","reporter_name":")" + name + R"(","status":"PENDING","created_at":")" + now + R"("})";
    EXPECT_EQ(wire_->lastBodyTo(u"/send/im.vanu.moderation.report/"_s),
        R"({"msgtype":"m.notice","body":"[MODERATION_REPORT] $post1: Spam","im.vanu.moderation.report":)" + report
            + "," + report.substr(1));

    // The snapshots' contents (their records are kept as parsed objects, so their keys go out sorted).
    const json snapshot = json::parse(wire_->lastBodyTo(u"/account_data/im.vanu.social.admin_governance"_s));
    EXPECT_EQ(snapshot.at("audit_logs"), json::array({json::parse(action)}));
    EXPECT_EQ(snapshot.at("updated_at"), now);
    EXPECT_EQ(json::parse(wire_->lastBodyTo(u"/account_data/im.vanu.social.moderation_reports"_s)),
        (json{{"reports", json::array({json::parse(report)})}, {"updated_at", now}}));
    const json roomSnapshot = json::parse(wire_->lastBodyTo(u"/state/app.social.admin.config"_s));
    EXPECT_EQ(roomSnapshot.at("updated_by"), me);
    EXPECT_FALSE(roomSnapshot.contains("audit_logs"));

    // The other account reads both events from the feed room as they went out, and the device its reports.
    sync();
    for (const char* type : {"app.social.admin.action", "im.vanu.moderation.report"}) {
        SCOPED_TRACE(type);
        matrix::MessagesQuery query;
        query.limit = 10;
        query.filter = {{"types", {type}}};
        const auto events = runTask(matrix::getMessages(otherClient_->api(), feedId, query)).chunk;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events.front().at("sender"), me);
        EXPECT_EQ(events.front().at("content"),
            json::parse(wire_->lastBodyTo(u"/send/"_s + QString::fromLatin1(type) + u"/"_s)));
    }
    EXPECT_EQ(secondDevice_->rooms().accountData(u"im.vanu.social.moderation_reports"_s),
        json::parse(wire_->lastBodyTo(u"/account_data/im.vanu.social.moderation_reports"_s)));
}

} // namespace
} // namespace zv
