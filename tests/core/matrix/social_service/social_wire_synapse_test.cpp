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
#include "tests/support/wait_until.h"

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

    // One event the service sent: the body it went out with, where it went, and the body it should have had.
    struct SentEvent
    {
        const char* name;
        std::string body;
        QString roomId;
        QString eventId;
        std::string expected;
    };
    // Each body as it went out, and the other account reading the event from its room with that content.
    void expectSentAndReadBack(const std::vector<SentEvent>& events)
    {
        for (const SentEvent& event : events) {
            SCOPED_TRACE(event.name);
            EXPECT_EQ(event.body, event.expected);
            const json read = runTask(matrix::getEvent(otherClient_->api(), event.roomId, event.eventId));
            EXPECT_EQ(read.value("sender", ""), utf8(me_.userId));
            EXPECT_EQ(read.at("content"), json::parse(event.body));
        }
    }

    // The events of the room as the other account reads them, oldest first.
    std::vector<json> eventsSeenByOther(const QString& roomId, const char* type)
    {
        matrix::MessagesQuery query;
        query.limit = 50;
        query.filter = {{"types", {type}}};
        auto page = runTask(matrix::getMessages(otherClient_->api(), roomId, query));
        std::reverse(page.chunk.begin(), page.chunk.end());
        return page.chunk;
    }

    // A public page of the user that the other account has joined.
    QString publicPage()
    {
        MatrixSocialService::NewSocialPage page;
        // The page's alias comes from its name: one of its own per test.
        page.name = u"Kỹ thuật "_s + me_.localpart;
        page.category = u"COMMUNITY"_s;
        page.postingMode = u"EVERYONE"_s;
        page.visibilityMode = u"PUBLIC"_s;
        const QString pageId = runTask(service_.createSocialPage(page), 60s);
        runTask(matrix::joinRoom(otherClient_->api(), pageId));
        sync();
        return pageId;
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
    // The fixed time everything here is built with; a test may move it on.
    MicroDateTime now_ = *MicroDateTime::fromIso8601String(kNow);
    MatrixSocialService service_{[this] { return client_; }, [this] { return now_; }};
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

// Posts of each audience, a page post, a story and an edit as they go out, and as the other account reads them
// from their rooms (or the user's other device from the own posts, for those kept only there).
TEST_F(SocialWireSynapse, PostsStoriesAndEditsGoOutExactlyAndTheOtherAccountReadsThemBack)
{
    MatrixSocialService::NewPost post;
    post.content = u"Chào cả nhà #sprint"_s;
    post.hashtags = {u"sprint"_s};
    post.mentions = {other_.userId};
    post.mediaUrls = {u"mxc://localhost/pic"_s};
    post.location = u"Hà Nội"_s;
    const QString publicId = runTask(service_.publishPost(post), 60s);
    const auto wall = runTask(service_.ensureMySocialRoom(u"public"_s, false));
    ASSERT_TRUE(wall);
    const std::string publicBody = wire_->lastBodyTo(u"/send/app.social.post/"_s);

    MatrixSocialService::NewPost privatePost;
    privatePost.content = u"Ghi chú riêng"_s;
    privatePost.visibility = PostVisibility::PRIVATE;
    const QString privateId = runTask(service_.publishPost(privatePost), 60s);
    // A second later: a local id is made of the time and the user.
    now_ = now_ + 1s;
    privatePost.content = u"Chỉ mình tôi"_s;
    privatePost.visibility = PostVisibility::ONLY_ME;
    const QString onlyMeId = runTask(service_.publishPost(privatePost), 60s);
    const std::string onlyMeCopy = wire_->lastBodyTo(u"/account_data/im.vanu.social.my_posts"_s);

    const QString pageId = publicPage();
    MatrixSocialService::NewPost pagePost;
    pagePost.content = u"Lịch trực tuần này"_s;
    pagePost.targetRoomId = pageId;
    const QString pagePostId = runTask(service_.publishPost(pagePost), 60s);
    const std::string pageBody = wire_->lastBodyTo(u"/send/app.social.post/"_s);

    const QString storyId = runTask(service_.publishStory(u"Buổi sáng"_s, u"mxc://localhost/sunrise"_s), 60s);
    const auto story = runTask(service_.ensureMySocialRoom(u"story"_s, false));
    ASSERT_TRUE(story);
    const std::string storyBody = wire_->lastBodyTo(u"/send/app.social.story/"_s);

    PostDto edited;
    edited.id = publicId;
    edited.content = u"Chào cả nhà #sprint #demo"_s;
    edited.hashtags = {u"sprint"_s, u"demo"_s};
    edited.author.matrixId = me_.userId;
    edited.author.displayName = me_.localpart;
    edited.createdAt = *MicroDateTime::fromIso8601String(kNow);
    runTask(service_.editPublicPost(publicId, wall->id(), edited), 60s);
    const std::string editBody = wire_->lastBodyTo(u"/send/app.social.post/"_s);
    const QString editId = QString::fromStdString(eventsSeenByOther(wall->id(), "app.social.post").back().at("event_id"));

    // Times in whole milliseconds of the local clock, as the posts carry them.
    const auto millis = [](const MicroDateTime& time) { return std::to_string(time.microsecondsSinceEpoch() / 1000); };
    const std::string ms = millis(*MicroDateTime::fromIso8601String(kNow));
    const std::string msLater = millis(now_);
    const std::string msExpiry = millis(now_ + 24h);
    const std::string me = utf8(me_.userId);
    const std::string name = utf8(me_.localpart);
    const std::string other = utf8(other_.userId);
    const std::string page = utf8(pageId);
    const std::string wallId = utf8(wall->id());
    const std::string publicEvent = utf8(publicId);
    const std::string privateLocal = utf8(privateId);
    const std::string onlyMeLocal = utf8(onlyMeId);
    expectSentAndReadBack({
        {"a public post", publicBody, wall->id(), publicId, 
            R"({"msgtype":"m.text","body":"Chào cả nhà #sprint","formatted_body":"Chào cả nhà #sprint",)"
                R"("format":"org.matrix.custom.html","attachments":[{"type":"m.image",)"
                R"("url":"mxc://localhost/pic","info":{"mimetype":"image/jpeg"}}],)"
                R"("media_urls":["mxc://localhost/pic"],"visibility":"public","tags":["sprint"],)"
                R"("hashtags":["sprint"],"mentions":[")" + other
            + R"("],"location":"Hà Nội","author_id":")" + me + R"(","author_name":")" + name
            + R"(","created_at":)" + ms
            + R"(,"created_at_iso":"2026-12-28T09:30:00.125","m.mentions":{"user_ids":[")" + other
            + R"("]},"im.vanu.post":{"content":"Chào cả nhà #sprint",)"
                R"("media_urls":["mxc://localhost/pic"],"media_types":["image"],"location":"Hà Nội",)"
                R"("feeling":null,"hashtags":["sprint"],"mentions":[")" + other + R"("],"author_id":")"
            + me + R"(","author_name":")" + name
            + R"(","author_avatar":null,"visibility":"PUBLIC","created_at":"2026-12-28T09:30:00.125"}})"},
        {"a page post", pageBody, pageId, pagePostId, 
            R"({"msgtype":"m.text","body":"Lịch trực tuần này","formatted_body":"Lịch trực tuần này",)"
                R"("format":"org.matrix.custom.html","attachments":[],"media_urls":[],)"
                R"("visibility":"public","tags":[],"hashtags":[],"mentions":[],"author_id":")" + me
            + R"(","author_name":")" + name + R"(","created_at":)" + msLater
            + R"(,"created_at_iso":"2026-12-28T09:30:01.125","group_id":")" + page
            + R"(","group_name":"Kỹ thuật )" + name
            + R"(","im.vanu.post":{"content":"Lịch trực tuần này","media_urls":[],"media_types":[],)"
                R"("location":null,"feeling":null,"hashtags":[],"mentions":[],"author_id":")" + me
            + R"(","author_name":")" + name
            + R"(","author_avatar":null,"visibility":"PUBLIC","created_at":"2026-12-28T09:30:01.125",)"
                R"("group_id":")" + page + R"(","group_name":"Kỹ thuật )" + name + R"("}})"},
        {"a story", storyBody, story->id(), storyId, 
            R"({"msgtype":"m.text","body":"[Story 24h] Buổi sáng","media_type":"m.image",)"
                R"("url":"mxc://localhost/sunrise","media_url":"mxc://localhost/sunrise",)"
                R"("caption":"Buổi sáng","background_color":"#1E1E2E","author_id":")" + me
            + R"(","author_name":")" + name + R"(","created_at":)" + msLater + R"(,"expires_at":)" + msExpiry
            + R"(,"expires_at_iso":"2026-12-29T09:30:01.125",)"
                R"("im.vanu.story":{"media_url":"mxc://localhost/sunrise","caption":"Buổi sáng",)"
                R"("author_id":")" + me + R"(","author_name":")" + name
            + R"(","author_avatar":null,"created_at":"2026-12-28T09:30:01.125",)"
                R"("expires_at":"2026-12-29T09:30:01.125"}})"},
        {"an edit", editBody, wall->id(), editId, 
            R"({"msgtype":"m.text","body":"* Chào cả nhà #sprint #demo",)"
                R"("formatted_body":"Chào cả nhà #sprint #demo","format":"org.matrix.custom.html",)"
                R"("attachments":[],"media_urls":[],"visibility":"public","tags":["sprint","demo"],)"
                R"("hashtags":["sprint","demo"],"mentions":[],"author_id":")" + me
            + R"(","author_name":")" + name + R"(","created_at":)" + ms
            + R"(,"created_at_iso":"2026-12-28T09:30:00.125","im.vanu.post":{"author_avatar":null,)"
                R"("author_id":")" + me + R"(","author_name":")" + name
            + R"(","content":"Chào cả nhà #sprint #demo","created_at":"2026-12-28T09:30:00.125",)"
                R"("feeling":null,"hashtags":["sprint","demo"],"location":null,"media_types":[],)"
                R"("media_urls":[],"mentions":[],"visibility":"PUBLIC","file_attachments":[],)"
                R"("updated_at":"2026-12-28T09:30:01.125"},"updated_at":"2026-12-28T09:30:01.125",)"
                R"("m.new_content":{"msgtype":"m.text","body":"Chào cả nhà #sprint #demo",)"
                R"("formatted_body":"Chào cả nhà #sprint #demo","format":"org.matrix.custom.html",)"
                R"("attachments":[],"media_urls":[],"visibility":"public","tags":["sprint","demo"],)"
                R"("hashtags":["sprint","demo"],"mentions":[],"author_id":")" + me
            + R"(","author_name":")" + name + R"(","created_at":)" + ms
            + R"(,"created_at_iso":"2026-12-28T09:30:00.125",)"
                R"("im.vanu.post":{"content":"Chào cả nhà #sprint #demo","media_urls":[],"media_types":[],)"
                R"("location":null,"feeling":null,"hashtags":["sprint","demo"],"mentions":[],"author_id":")"
            + me + R"(","author_name":")" + name
            + R"(","author_avatar":null,"visibility":"PUBLIC","created_at":"2026-12-28T09:30:00.125"},)"
                R"("updated_at":"2026-12-28T09:30:01.125"},"m.relates_to":{"rel_type":"m.replace",)"
                R"("event_id":")" + publicEvent + R"("}})"},
    });
    // The own posts: the only-me post, then the private one and the public post's copy.
    EXPECT_EQ(onlyMeCopy,
        R"({"posts":[{"id":")" + onlyMeLocal
        + R"(","roomId":null,"content":"Chỉ mình tôi","mediaUrls":[],"mediaTypes":[],)"
            R"("visibility":"ONLY_ME","likesCount":0,"commentsCount":0,"sharesCount":0,"viewsCount":1,)"
            R"("hashtags":[],"mentions":[],"location":null,"isPinned":false,"isEdited":false,)"
            R"("editedAt":null,"createdAt":"2026-12-28T09:30:01.125",)"
            R"("updatedAt":"2026-12-28T09:30:01.125","author":{"id":")" + me + R"(","matrixId":")"
        + me + R"(","displayName":")" + name
        + R"(","avatarUrl":null,"isVerified":true},"isLiked":false,"userReaction":null,)"
            R"("aiSummary":null},{"id":")" + privateLocal
        + R"(","roomId":null,"content":"Ghi chú riêng","mediaUrls":[],"mediaTypes":[],)"
            R"("visibility":"PRIVATE","likesCount":0,"commentsCount":0,"sharesCount":0,"viewsCount":1,)"
            R"("hashtags":[],"mentions":[],"location":null,"isPinned":false,"isEdited":false,)"
            R"("editedAt":null,"createdAt":"2026-12-28T09:30:00.125",)"
            R"("updatedAt":"2026-12-28T09:30:00.125","author":{"id":")" + me + R"(","matrixId":")"
        + me + R"(","displayName":")" + name
        + R"(","avatarUrl":null,"isVerified":true},"isLiked":false,"userReaction":null,)"
            R"("aiSummary":null},{"id":")" + publicEvent + R"(","roomId":")" + wallId
        + R"(","content":"Chào cả nhà #sprint","mediaUrls":["mxc://localhost/pic"],)"
            R"("mediaTypes":["image"],"visibility":"PUBLIC","likesCount":0,"commentsCount":0,)"
            R"("sharesCount":0,"viewsCount":1,"hashtags":["sprint"],"mentions":[")" + other
        + R"("],"location":"Hà Nội","isPinned":false,"isEdited":false,"editedAt":null,)"
            R"("createdAt":"2026-12-28T09:30:00.125","updatedAt":"2026-12-28T09:30:00.125",)"
            R"("author":{"id":")" + me + R"(","matrixId":")" + me + R"(","displayName":")" + name
        + R"(","avatarUrl":null,"isVerified":true},"isLiked":false,"userReaction":null,)"
            R"("aiSummary":null}],"updated_at":"2026-12-28T09:30:01.125"})");
    sync();
    EXPECT_EQ(secondDevice_->rooms().accountData(u"im.vanu.social.my_posts"_s), json::parse(onlyMeCopy));
}

// A comment, a reply, the comment's copy in the own public wall, an emotion, a vote and an event answer as they go
// out, and as the other account reads them from their rooms.
TEST_F(SocialWireSynapse, CommentsTheirCopyAndReactionsGoOutExactlyAndTheOtherAccountReadsThemBack)
{
    const auto wall = runTask(service_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    const QString pageId = publicPage();
    MatrixSocialService::NewPost survey;
    survey.content = u"Ai tham gia buổi chia sẻ?"_s;
    survey.targetRoomId = pageId;
    survey.pollData = SocialPollData{u"Giờ nào?"_s, {u"9 giờ"_s, u"14 giờ"_s}, {}, false};
    const QString postId = runTask(service_.publishPost(survey), 60s);
    sync();

    const QString commentId
        = runTask(service_.addComment(postId, std::nullopt, pageId, u"Tôi tham gia"_s), 60s).value_or(QString());
    ASSERT_TRUE(commentId.startsWith(u'$'));
    // The page's comments, apart from their copies in the own wall.
    const QString toPage = u"/rooms/"_s + pageId + u"/send/app.social.comment/"_s;
    const std::string commentBody = wire_->lastBodyTo(toPage);
    ASSERT_TRUE(test::waitUntil([&] { return wire_->bodiesTo(u"/rooms/"_s + wall->id() + u"/send/"_s).size() == 1; }));
    const std::string mirrorBody = wire_->lastBodyTo(u"/rooms/"_s + wall->id() + u"/send/"_s);
    MatrixSocialService::CommentOptions options;
    options.replyToAuthorName = me_.localpart;
    const QString replyId
        = runTask(service_.addComment(postId, commentId, pageId, u"Nhớ mang máy tính"_s, options), 60s).value_or(QString());
    ASSERT_TRUE(replyId.startsWith(u'$'));
    const std::string replyBody = wire_->lastBodyTo(toPage);
    ASSERT_TRUE(test::waitUntil([&] { return wire_->bodiesTo(u"/rooms/"_s + wall->id() + u"/send/"_s).size() == 2; }));

    runTask(service_.sendReaction(u"❤️"_s, postId, pageId), 60s);
    const std::string reactionBody = wire_->lastBodyTo(u"/send/m.reaction/"_s);
    sync();
    runTask(service_.votePollOption(false, 1, postId, pageId), 60s);
    const std::string voteBody = wire_->lastBodyTo(u"/send/m.reaction/"_s);
    sync();
    runTask(service_.rsvpEvent(postId, pageId, u"going"_s), 60s);
    const std::string rsvpBody = wire_->lastBodyTo(u"/send/m.reaction/"_s);

    const auto reactions = eventsSeenByOther(pageId, "m.reaction");
    ASSERT_EQ(reactions.size(), 3u);
    const auto idOf = [](const json& event) { return QString::fromStdString(event.at("event_id")); };
    const auto copies = eventsSeenByOther(wall->id(), "app.social.comment");
    ASSERT_EQ(copies.size(), 2u);
    const std::string ms = std::to_string(now_.microsecondsSinceEpoch() / 1000);
    const std::string me = utf8(me_.userId);
    const std::string name = utf8(me_.localpart);
    const std::string post = utf8(postId);
    const std::string comment = utf8(commentId);
    expectSentAndReadBack({
        {"a comment", commentBody, pageId, commentId, 
            R"({"msgtype":"m.text","body":"Tôi tham gia","content":"Tôi tham gia","post_id":")" + post
            + R"(","post_author_id":")" + me + R"(","author_id":")" + me + R"(","author_name":")" + name
            + R"(","created_at":)" + ms + R"(,"m.relates_to":{"rel_type":"m.thread","event_id":")" + post
            + R"(","is_falling_back":true,"m.in_reply_to":{"event_id":")" + post
            + R"("}},"im.vanu.comment":{"post_id":")" + post
            + R"(","content":"Tôi tham gia","image_url":null,"reply_to_author_name":null,)"
                R"("reply_to_comment_id":null,"post_author_id":")" + me + R"(","author_id":")" + me
            + R"(","author_name":")" + name
            + R"(","author_avatar":null,"created_at":"2026-12-28T09:30:00.125"}})"},
        {"a reply", replyBody, pageId, replyId, 
            R"({"msgtype":"m.text","body":"Nhớ mang máy tính","content":"Nhớ mang máy tính","post_id":")" + post
            + R"(","reply_to_author_name":")" + name + R"(","reply_to_comment_id":")" + comment
            + R"(","post_author_id":")" + me + R"(","reply_to_author_id":")" + me + R"(","author_id":")" + me
            + R"(","author_name":")" + name + R"(","created_at":)" + ms
            + R"(,"m.relates_to":{"rel_type":"m.thread","event_id":")" + post
            + R"(","is_falling_back":true,"m.in_reply_to":{"event_id":")" + comment
            + R"("}},"im.vanu.comment":{"post_id":")" + post
            + R"(","content":"Nhớ mang máy tính","image_url":null,"reply_to_author_name":")" + name
            + R"(","reply_to_comment_id":")" + comment + R"(","post_author_id":")" + me
            + R"(","reply_to_author_id":")" + me + R"(","author_id":")" + me + R"(","author_name":")" + name
            + R"(","author_avatar":null,"created_at":"2026-12-28T09:30:00.125"}})"},
        {"the comment's copy", mirrorBody, wall->id(), idOf(copies[0]), 
            R"({"msgtype":"m.text","body":"Tôi tham gia","content":"Tôi tham gia","post_id":")" + post
            + R"(","post_author_id":")" + me + R"(","author_id":")" + me + R"(","author_name":")" + name
            + R"(","created_at":)" + ms + R"(,"im.vanu.comment":{"post_id":")" + post
            + R"(","content":"Tôi tham gia","image_url":null,"reply_to_author_name":null,)"
                R"("reply_to_comment_id":null,"post_author_id":")" + me + R"(","author_id":")" + me
            + R"(","author_name":")" + name
            + R"(","author_avatar":null,"created_at":"2026-12-28T09:30:00.125","origin_comment_id":")" + comment
            + R"("},"origin_comment_id":")" + comment + R"("})"},
        {"an emotion", reactionBody, pageId, idOf(reactions[0]), 
            R"({"m.relates_to":{"rel_type":"m.annotation","event_id":")" + post
            + R"(","key":"❤️"},"target_author_id":")" + me + R"(","post_id":")" + post + R"("})"},
        {"a vote", voteBody, pageId, idOf(reactions[1]), 
            R"({"m.relates_to":{"rel_type":"m.annotation","event_id":")" + post + R"(","key":"📊_opt_1"}})"},
        {"an event answer", rsvpBody, pageId, idOf(reactions[2]), 
            R"({"m.relates_to":{"rel_type":"m.annotation","event_id":")" + post + R"(","key":"📅_rsvp_going"}})"},
    });
}

} // namespace
} // namespace zv
