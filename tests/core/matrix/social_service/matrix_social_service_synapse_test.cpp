// The social service's account-data stores and room classification against the local homeserver: writes issued
// together, writes of another device, a failed write, an account switch in the middle of a chain, the caps of
// each store; the social rooms an account knows; and the room list without the social rooms.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/fault_server.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

// While `fail` is set, the account-data writes of the client go to the fault server, which answers 500.
class FailAccountDataWrites final : public platform::http::HttpInterceptor
{
public:
    explicit FailAccountDataWrites(test::FaultServer& server) : server_(server) {}
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (fail && request.method == "PUT" && request.url.path().contains(u"/account_data/"_s))
            request.url = server_.url(u"/account_data"_s);
        co_return platform::http::HttpDecision::proceed();
    }
    bool fail = false;

private:
    test::FaultServer& server_;
};

// Runs tasks that were all started before the first is awaited; answers how many failed with E.
template <class E>
int awaitAll(std::vector<QCoro::Task<void>>& tasks)
{
    int failed = 0;
    runTask([&]() -> QCoro::Task<void> {
        for (auto& task : tasks) {
            try {
                co_await std::move(task);
            } catch (const E&) {
                ++failed;
            }
        }
    }());
    return failed;
}

PostDto post(const QString& id, const QString& text = u"Xin chào"_s)
{
    PostDto p;
    p.id = id;
    p.content = text;
    return p;
}

PostComment comment(const QString& id)
{
    PostComment c;
    c.id = id;
    c.postId = u"$post"_s;
    c.authorId = u"@lan:localhost"_s;
    c.authorName = u"Lan"_s;
    c.content = u"Hay quá"_s;
    return c;
}

class SocialServiceSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(test::registerUser(u"social-svc"_s));
        client_ = clients_.open(&me_, failWrites_);
        current_ = client_;
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    // What the server holds of the signed-in user's account data of that type; none when nothing.
    std::optional<nlohmann::json> serverCopy(matrix::Client* client, const char* type)
    {
        try {
            return runTask(matrix::getAccountData(client->api(), client->userId(), QString::fromLatin1(type)));
        } catch (const matrix::MatrixException& error) {
            if (error.status() == 404)
                return std::nullopt;
            throw;
        }
    }

    static QStringList ids(const nlohmann::json& list)
    {
        QStringList out;
        for (const auto& entry : list)
            out.append(QString::fromStdString(entry.at("id").get<std::string>()));
        return out;
    }

    QString createRoom(matrix::Client* client, matrix::CreateRoomOptions options)
    {
        return runTask(matrix::createRoom(client->api(), std::move(options)));
    }

    void sync(matrix::Client* client) { runTask(client->oneShotSync(30s)); }

    test::SignedInClients clients_;
    test::FaultServer faults_;
    std::shared_ptr<FailAccountDataWrites> failWrites_ = std::make_shared<FailAccountDataWrites>(faults_);
    test::TestUser me_;
    matrix::Client* client_ = nullptr;
    matrix::Client* current_ = nullptr;
    MatrixSocialService service_{[this] { return current_; }};
};

// -- writes --

TEST_F(SocialServiceSynapse, TenPreferencesSavedAtOnceAllLand)
{
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 10; ++i)
        saves.push_back(service_.savePreference(u"key_%1"_s.arg(i), i));
    EXPECT_EQ(awaitAll<std::exception>(saves), 0);

    const auto stored = serverCopy(client_, "im.vanu.social.preferences");
    ASSERT_TRUE(stored);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(stored->value("key_" + std::to_string(i), -1), i) << i;
        EXPECT_EQ(service_.getPreference(u"key_%1"_s.arg(i), -1), i) << i;
    }
    // A key stored as null reads as missing.
    runTask(service_.savePreference(u"key_3"_s, nullptr));
    EXPECT_EQ(service_.getPreference(u"key_3"_s, -1), -1);
    EXPECT_EQ(service_.getPreference(u"key_4"_s, -1), 4);
}

TEST_F(SocialServiceSynapse, AnotherDevicesWriteBetweenOursSurvivesAndASyncShowsIt)
{
    const test::TestUser phone = runTask(test::passwordLogin(me_));
    matrix::Client* other = clients_.open(&phone);

    runTask(service_.savePreference(u"notify_new_posts"_s, false));
    // The other device reads what is stored and adds its own key.
    auto onPhone = serverCopy(other, "im.vanu.social.preferences").value();
    onPhone["allow_tag_scope"] = "NONE";
    runTask(matrix::setAccountData(other->api(), other->userId(), u"im.vanu.social.preferences"_s, onPhone));
    runTask(service_.savePreference(u"default_post_visibility"_s, "FRIENDS"));

    const auto stored = serverCopy(client_, "im.vanu.social.preferences").value();
    EXPECT_EQ(stored.value("notify_new_posts", true), false);
    EXPECT_EQ(stored.value("allow_tag_scope", ""), "NONE");
    EXPECT_EQ(stored.value("default_post_visibility", ""), "FRIENDS");

    // A later write of the other device shows here once a sync brings it.
    onPhone = serverCopy(other, "im.vanu.social.preferences").value();
    onPhone["review_tags_enabled"] = false;
    runTask(matrix::setAccountData(other->api(), other->userId(), u"im.vanu.social.preferences"_s, onPhone));
    EXPECT_EQ(service_.getPreference(u"review_tags_enabled"_s, true), true);
    sync(client_);
    EXPECT_EQ(service_.getPreference(u"review_tags_enabled"_s, true), false);
    EXPECT_EQ(service_.getPreference(u"default_post_visibility"_s, "PUBLIC"), "FRIENDS");
}

TEST_F(SocialServiceSynapse, ARejectedWriteKeepsTheContentReachesTheCallerAndTheNextWriteProceeds)
{
    faults_.on("/account_data", test::FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"boom"})",
        "application/json"));
    runTask(service_.savePersonalPostToAccountData(post(u"post_1"_s)));

    failWrites_->fail = true;
    EXPECT_THROW(runTask(service_.savePersonalPostToAccountData(post(u"post_2"_s))), matrix::MatrixException);
    try {
        runTask(service_.deletePersonalPostFromAccountData(u"post_1"_s));
        ADD_FAILURE() << "a rejected deletion went through";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::networkError);
        EXPECT_EQ(error.message(), u"Không thể đồng bộ việc xóa bài viết riêng tư lên Matrix."_s);
    }
    // The preference writer swallows its failure; the store keeps what it had.
    runTask(service_.savePreference(u"notify_new_posts"_s, false));
    failWrites_->fail = false;

    EXPECT_EQ(service_.loadPersonalPostsFromAccountData().size(), 1u);
    EXPECT_EQ(service_.loadPersonalPostsFromAccountData().front().id, u"post_1"_s);
    EXPECT_EQ(ids(serverCopy(client_, "im.vanu.social.my_posts")->at("posts")), QStringList{u"post_1"_s});
    EXPECT_FALSE(serverCopy(client_, "im.vanu.social.preferences"));

    runTask(service_.savePersonalPostToAccountData(post(u"post_3"_s)));
    EXPECT_EQ(ids(serverCopy(client_, "im.vanu.social.my_posts")->at("posts")),
        (QStringList{u"post_3"_s, u"post_1"_s}));
}

TEST_F(SocialServiceSynapse, AResetInTheMiddleOfAChainWritesNothingForTheNewAccount)
{
    const test::TestUser next = runTask(test::registerUser(u"social-next"_s));
    matrix::Client* nextClient = clients_.open(&next);

    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 3; ++i)
        saves.push_back(service_.savePostToBookmarks(post(u"post_%1"_s.arg(i))));
    service_.resetForNewAccount();
    current_ = nextClient;
    EXPECT_EQ(awaitAll<SocialAccountChangedError>(saves), 3);

    EXPECT_FALSE(serverCopy(nextClient, "im.vanu.social.saved_posts"));
    EXPECT_FALSE(serverCopy(client_, "im.vanu.social.saved_posts"));
    EXPECT_TRUE(service_.loadSavedPostsFromAccountData().empty());

    // The new account's own writes run at once.
    runTask(service_.savePostToBookmarks(post(u"post_new"_s)));
    EXPECT_EQ(ids(serverCopy(nextClient, "im.vanu.social.saved_posts")->at("saved_posts")),
        QStringList{u"post_new"_s});
}

TEST_F(SocialServiceSynapse, SignedOutWritesFailOrStayLocal)
{
    current_ = nullptr;
    try {
        runTask(service_.savePersonalPostToAccountData(post(u"post_1"_s)));
        ADD_FAILURE() << "a signed-out save went through";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::unauthenticated);
        EXPECT_EQ(error.message(), u"Người dùng chưa đăng nhập Matrix."_s);
    }
    runTask(service_.saveCommentToAccountData(comment(u"$c1"_s)));
    ASSERT_EQ(service_.loadCommentsFromAccountData().size(), 1u);
    EXPECT_EQ(service_.getPreference(u"notify_new_posts"_s, true), true);

    current_ = client_;
    EXPECT_FALSE(serverCopy(client_, "im.vanu.social.comments_index"));
}

// -- the stores and their caps --

TEST_F(SocialServiceSynapse, StoresKeepTheirCapsAndOrders)
{
    std::vector<QCoro::Task<void>> saves;
    for (int i = 1; i <= 41; ++i)
        saves.push_back(service_.savePersonalPostToAccountData(post(u"post_%1"_s.arg(i))));
    saves.push_back(service_.savePersonalPostToAccountData(post(u"post_20"_s, u"Sửa lại"_s)));
    EXPECT_EQ(awaitAll<std::exception>(saves), 0);
    const auto posts = serverCopy(client_, "im.vanu.social.my_posts").value();
    const QStringList stored = ids(posts.at("posts"));
    ASSERT_EQ(stored.size(), 40);
    EXPECT_EQ(stored.front(), u"post_20"_s);
    EXPECT_EQ(stored.at(1), u"post_41"_s);
    EXPECT_FALSE(stored.contains(u"post_1"_s));
    EXPECT_EQ(stored.count(u"post_20"_s), 1);
    EXPECT_TRUE(posts.contains("updated_at"));

    EXPECT_FALSE(runTask(service_.updatePersonalPostInAccountData(post(u"post_missing"_s))));
    EXPECT_TRUE(runTask(service_.updatePersonalPostInAccountData(post(u"post_41"_s, u"Mới"_s))));
    EXPECT_EQ(service_.loadPersonalPostsFromAccountData().at(1).content, u"Mới"_s);
    runTask(service_.deletePersonalPostFromAccountData(u"post_41"_s));
    EXPECT_EQ(service_.loadPersonalPostsFromAccountData().size(), 39u);

    QStringList marks;
    for (int i = 0; i < 401; ++i)
        marks.append(u" n%1 "_s.arg(i));
    runTask(service_.saveReadNotificationIdsToAccountData(marks));
    runTask(service_.markNotificationsReadInAccountData({u"n5"_s, u"  "_s}));
    const QStringList read = service_.loadReadNotificationIdsFromAccountData();
    ASSERT_EQ(read.size(), 400);
    EXPECT_EQ(read.front(), u"n1"_s);
    EXPECT_EQ(read.back(), u"n5"_s);
    EXPECT_EQ(read.count(u"n5"_s), 1);
    const auto onServer = serverCopy(client_, "im.vanu.social.read_notifications").value();
    EXPECT_EQ(onServer.at("ids").size(), 400u);
    EXPECT_EQ(onServer.at("ids").back(), "n5");
}

TEST_F(SocialServiceSynapse, TheCommentsIndexRemembersDeletionsUntilACommentIsSavedAgain)
{
    runTask(service_.saveCommentToAccountData(comment(u"$c1"_s)));
    runTask(service_.saveCommentToAccountData(comment(u"$c2"_s)));
    runTask(service_.removeCommentFromAccountData(u"$c1"_s));
    std::vector<QString> kept;
    for (const auto& c : service_.loadCommentsFromAccountData())
        kept.push_back(c.id);
    EXPECT_EQ(kept, std::vector<QString>{u"$c2"_s});
    EXPECT_TRUE(service_.loadDeletedCommentIdsFromAccountData().contains(u"$c1"_s));

    runTask(service_.saveCommentToAccountData(comment(u"$c1"_s)));
    EXPECT_FALSE(service_.loadDeletedCommentIdsFromAccountData().contains(u"$c1"_s));
    const auto index = serverCopy(client_, "im.vanu.social.comments_index").value();
    EXPECT_EQ(ids(index.at("comments")), (QStringList{u"$c1"_s, u"$c2"_s}));
    EXPECT_TRUE(index.at("deleted_ids").empty());
    EXPECT_TRUE(index.contains("updated_at"));

    // With 200 deleted ids stored, one more goes first and the oldest falls off.
    runTask(service_.mutateAccountData(u"im.vanu.social.comments_index"_s, [](const std::optional<nlohmann::json>&) {
        nlohmann::ordered_json full{{"comments", nlohmann::json::array()}, {"deleted_ids", nlohmann::json::array()}};
        for (int i = 0; i < 200; ++i)
            full["deleted_ids"].push_back("$d" + std::to_string(i));
        return full;
    }));
    runTask(service_.removeCommentFromAccountData(u"$new"_s));
    const auto deleted = serverCopy(client_, "im.vanu.social.comments_index")->at("deleted_ids");
    ASSERT_EQ(deleted.size(), 200u);
    EXPECT_EQ(deleted.front(), "$new");
    EXPECT_EQ(deleted.back(), "$d198");
}

// -- classification over real rooms --

TEST_F(SocialServiceSynapse, KnownSocialRoomsAreTheOwnTheFollowedAndTheSocialRoomsHeldEvenAsInvitations)
{
    const test::TestUser lan = runTask(test::registerUser(u"social-lan"_s));
    matrix::Client* lanClient = clients_.open(&lan);
    matrix::CreateRoomOptions wall;
    wall.name = u"Tường của Lan"_s;
    wall.invite = {me_.userId};
    // An invitation shows only the stripped state: the creation type is among it.
    wall.creationContent = {{"type", "app.social.timeline"}};
    wall.initialState.push_back({u"app.social.partition"_s, QString(), {{"partition", "public"}}});
    const QString invitedWall = createRoom(lanClient, wall);

    matrix::CreateRoomOptions plain;
    plain.name = u"Nhóm dự án"_s;
    const QString group = createRoom(client_, plain);
    matrix::CreateRoomOptions feed;
    feed.name = u"Bảng tin chung"_s;
    const QString legacyFeed = createRoom(client_, feed);
    MatrixSocialService::configure({legacyFeed, {}});

    runTask(service_.mutateAccountData(u"app.social.spaces"_s, [](const std::optional<nlohmann::json>&) {
        return nlohmann::ordered_json{{"root_space_id", " !root:localhost "}, {"public_room_id", ""},
            {"story_room_id", "!story:localhost"}};
    }));
    runTask(service_.mutateAccountData(u"app.social.following"_s, [&](const std::optional<nlohmann::json>&) {
        return nlohmann::ordered_json{{"following",
            {{lan.userId.toStdString(), {{"public_room_id", "!lanwall:localhost"}, {"friends_room_id", "!lanfriends:localhost"}}},
                {"@broken:localhost", "not an entry"}}}};
    }));
    sync(client_);

    const auto spaces = service_.getMySocialSpaceIds();
    EXPECT_EQ(spaces, (std::map<QString, QString>{{u"root_space_id"_s, u"!root:localhost"_s},
                          {u"story_room_id"_s, u"!story:localhost"_s}}));
    EXPECT_EQ(service_.getFollowingUserIds(), QStringList{lan.userId});
    EXPECT_TRUE(service_.isFollowingUser(u" %1 "_s.arg(lan.userId)));

    const QSet<QString> known = service_.getKnownSocialRoomIds();
    for (const QString& id : {u"!root:localhost"_s, u"!story:localhost"_s, u"!lanwall:localhost"_s,
             u"!lanfriends:localhost"_s, invitedWall, legacyFeed})
        EXPECT_TRUE(known.contains(id)) << id.toStdString();
    EXPECT_FALSE(known.contains(group));
    ASSERT_TRUE(client_->room(invitedWall));
    EXPECT_EQ(client_->room(invitedWall)->membership(), matrix::Membership::Invite);

    EXPECT_TRUE(service_.isSocialRoomId(invitedWall));
    EXPECT_TRUE(service_.isSocialRoomId(u"social_post:$abc"_s));
    EXPECT_TRUE(service_.isSocialRoomId(u" !lanwall:localhost "_s));
    EXPECT_FALSE(service_.isSocialRoomId(group));
    EXPECT_FALSE(service_.isSocialRoomId(u"  "_s));

    const auto joinedFeed = service_.joinedLegacyFeedRoom();
    ASSERT_TRUE(joinedFeed);
    EXPECT_EQ(joinedFeed->id(), legacyFeed);
    EXPECT_TRUE(MatrixSocialService::hasLoadedAccessState(*joinedFeed));

    current_ = nullptr;
    EXPECT_TRUE(service_.getKnownSocialRoomIds().isEmpty());
    EXPECT_FALSE(service_.isSocialRoomId(invitedWall));
    EXPECT_TRUE(service_.isSocialRoomId(u"social_post:$abc"_s));
}

TEST_F(SocialServiceSynapse, SocialRoomsLeaveTheRoomListOnceTheDirectoryIsInstalled)
{
    matrix::CreateRoomOptions plain;
    plain.name = u"Nhóm dự án"_s;
    const QString group = createRoom(client_, plain);
    matrix::CreateRoomOptions wall;
    wall.name = u"Tường nhà"_s;
    wall.initialState.push_back({u"app.social.partition"_s, QString(), {{"partition", "friends"}}});
    const QString friendsWall = createRoom(client_, wall);
    sync(client_);

    const auto listed = [](MatrixRoomServiceImpl& rooms) {
        QStringList ids;
        for (const auto& info : rooms.getRooms())
            ids.append(info.roomId);
        return ids;
    };
    MatrixService matrix{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl without(matrix);
    without.setClientSource([this] { return client_; });
    EXPECT_TRUE(listed(without).contains(friendsWall));

    RoomServiceNeighbours neighbours;
    neighbours.social = service_.roomDirectory();
    MatrixRoomServiceImpl with(matrix, neighbours);
    with.setClientSource([this] { return client_; });
    const QStringList ids = listed(with);
    EXPECT_TRUE(ids.contains(group));
    EXPECT_FALSE(ids.contains(friendsWall));

    // The room service's reset for another account resets the social side.
    runTask(service_.savePreference(u"notify_new_posts"_s, false));
    EXPECT_EQ(service_.getPreference(u"notify_new_posts"_s, true), false);
    current_ = nullptr;
    with.resetForNewAccount(false);
    current_ = client_;
    EXPECT_EQ(service_.getPreference(u"notify_new_posts"_s, true), true);
}

} // namespace
} // namespace zv
