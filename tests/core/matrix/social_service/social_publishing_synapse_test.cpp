// Posts, stories and comments one account publishes and another reads back from the local homeserver: the room
// each post goes to, edits, deletions and takedowns, threaded comments with their copy in the writer's own wall,
// and the refusals of restricted users, announcement pages, closed comments and other people's content.
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "platform/http/http_interceptor.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/support/fault_server.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The refusal the task ended with, or none when it succeeded.
template <typename T>
std::optional<SocialDeletionException> refusalOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task), 60s);
    } catch (const SocialDeletionException& refusal) {
        return refusal;
    }
    return std::nullopt;
}

// Bob's requests as they go out; while a flag is set, his sends through the library (not the raw comment sends)
// or his redactions go to the fault server, which refuses them as the homeserver would.
class SendFaults final : public platform::http::HttpInterceptor
{
public:
    explicit SendFaults(test::FaultServer& server) : server_(server)
    {
        const QByteArray json = "application/json";
        server_.on("/send", test::FaultReply::body(403, R"({"errcode":"M_FORBIDDEN","error":"refused"})", json));
        server_.on("/redact",
            test::FaultReply::body(404, R"({"errcode":"M_NOT_FOUND","error":"Event not found"})", json));
    }

    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (request.method == "PUT") {
            const QString path = request.url.path();
            if (path.contains(u"/send/"_s))
                sends.append(path);
            if (failLibrarySends && path.contains(u"/send/"_s) && !path.contains(u"/qvr_cmt_"_s))
                request.url = server_.url(u"/send"_s);
            if (failRedactions && path.contains(u"/redact/"_s))
                request.url = server_.url(u"/redact"_s);
        }
        co_return platform::http::HttpDecision::proceed();
    }

    bool failLibrarySends = false;
    bool failRedactions = false;
    QStringList sends;

private:
    test::FaultServer& server_;
};

// Ann and Bob, each on a client and a social service of their own.
class SocialPublishingSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        annUser_ = runTask(test::registerUser(u"sp-ann"_s));
        bobUser_ = runTask(test::registerUser(u"sp-bob"_s));
        ann_ = clients_.open(&annUser_);
        bob_ = clients_.open(&bobUser_, bobWire_);
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    void syncAll()
    {
        for (matrix::Client* client : {ann_, bob_})
            runTask(client->oneShotSync(30s));
    }

    // The event as `reader` gets it from the server.
    json eventSeenBy(matrix::Client* reader, const QString& roomId, const QString& eventId)
    {
        return runTask(matrix::getEvent(reader->api(), roomId, eventId));
    }

    // The room's events of the type as `reader` gets them from the server, oldest first.
    std::vector<json> eventsSeenBy(matrix::Client* reader, const QString& roomId, const char* type)
    {
        matrix::MessagesQuery query;
        query.limit = 100;
        query.filter = {{"types", {type}}};
        auto page = runTask(matrix::getMessages(reader->api(), roomId, query));
        std::reverse(page.chunk.begin(), page.chunk.end());
        return page.chunk;
    }

    json ownPostsOnServer(matrix::Client* client)
    {
        try {
            return runTask(matrix::getAccountData(client->api(), client->userId(), u"im.vanu.social.my_posts"_s));
        } catch (const std::exception&) {
            return json::object();
        }
    }

    static QStringList storedIds(const json& posts)
    {
        QStringList ids;
        for (const json& post : posts.value("posts", json::array()))
            ids.append(QString::fromStdString(post.value("id", "")));
        return ids;
    }

    // The comments of Bob's wall as Ann reads them, once the background copy has sent the first one.
    std::vector<json> copiesOnceThere(const QString& wallId)
    {
        std::vector<json> copies;
        for (int round = 0; round < 50 && copies.empty(); ++round) {
            copies = eventsSeenBy(ann_, wallId, "app.social.comment");
            if (copies.empty())
                runTask(bob_->oneShotSync(1s));
        }
        return copies;
    }

    // Bob joins the room and both clients see it.
    void bobJoins(const QString& roomId)
    {
        runTask(bob_->joinRoom(roomId));
        syncAll();
    }

    test::FaultServer faults_;
    std::shared_ptr<SendFaults> bobWire_ = std::make_shared<SendFaults>(faults_);
    test::SignedInClients clients_;
    test::TestUser annUser_;
    test::TestUser bobUser_;
    matrix::Client* ann_ = nullptr;
    matrix::Client* bob_ = nullptr;
    MatrixSocialService annSocial_{[this] { return ann_; }};
    MatrixSocialService bobSocial_{[this] { return bob_; }};
};

// -- where a post goes --

struct RouteRow
{
    const char* name;
    PostVisibility visibility;
    std::optional<QString> targetRoomId;
    // Sent into the own public wall (else kept under a local id only).
    bool sent;
};

class PublishRouting : public SocialPublishingSynapse, public ::testing::WithParamInterface<RouteRow>
{
};

TEST_P(PublishRouting, APostGoesToTheRoomOfItsAudienceAndPrivateOnesStayInTheOwnPosts)
{
    const RouteRow& row = GetParam();
    MatrixSocialService::NewPost post;
    post.content = u"Xin chào #team"_s;
    post.hashtags = {u"team"_s};
    post.mediaUrls = {u"mxc://localhost/a"_s};
    post.visibility = row.visibility;
    post.targetRoomId = row.targetRoomId;
    const QString id = runTask(annSocial_.publishPost(post), 60s);

    const json stored = ownPostsOnServer(ann_);
    EXPECT_TRUE(storedIds(stored).contains(id)) << stored.dump();
    const auto wall = runTask(annSocial_.ensureMySocialRoom(u"public"_s, false));
    if (!row.sent) {
        EXPECT_TRUE(id.startsWith(u"post_"_s)) << id.toStdString();
        if (wall) {
            EXPECT_TRUE(eventsSeenBy(ann_, wall->id(), "app.social.post").empty());
        }
        return;
    }
    ASSERT_TRUE(id.startsWith(u'$')) << id.toStdString();
    ASSERT_TRUE(wall);
    // Bob, who never joined, reads it from the world-readable wall.
    const json event = eventSeenBy(bob_, wall->id(), id);
    EXPECT_EQ(event.value("type", ""), "app.social.post");
    EXPECT_EQ(event["content"]["visibility"], "public");
    EXPECT_EQ(event["content"]["im.vanu.post"]["content"], "Xin chào #team");
    EXPECT_EQ(event["content"]["im.vanu.post"]["media_types"], json({"image"}));
    EXPECT_FALSE(event["content"].contains("group_id"));
}

INSTANTIATE_TEST_SUITE_P(Table, PublishRouting,
    ::testing::Values(RouteRow{"Public", PostVisibility::PUBLIC, std::nullopt, true},
        RouteRow{"BlankTargetIsTheWall", PostVisibility::PUBLIC, u"   "_s, true},
        RouteRow{"Private", PostVisibility::PRIVATE, std::nullopt, false},
        RouteRow{"OnlyMe", PostVisibility::ONLY_ME, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// -- edits and deletions --

TEST_F(SocialPublishingSynapse, OnlyTheAuthorEditsAndDeletesAPostAndTheReaderSeesBoth)
{
    MatrixSocialService::NewPost post;
    post.content = u"bản đầu"_s;
    const QString id = runTask(annSocial_.publishPost(post), 60s);
    const auto wall = runTask(annSocial_.ensureMySocialRoom(u"public"_s, false));
    ASSERT_TRUE(wall);
    bobJoins(wall->id());

    PostDto edited;
    edited.id = id;
    edited.content = u"bản sửa"_s;
    edited.hashtags = {u"mới"_s};
    edited.author.matrixId = annUser_.userId;
    edited.author.displayName = u"Ann"_s;
    edited.createdAt = MicroDateTime::nowLocal();

    // Bob may neither edit nor delete it, even without naming its author.
    const auto foreignEdit = refusalOf(bobSocial_.editPublicPost(id, wall->id(), edited));
    ASSERT_TRUE(foreignEdit);
    EXPECT_EQ(foreignEdit->code(), SocialDeletionErrorCode::forbidden);
    EXPECT_EQ(foreignEdit->message(), u"Bạn chỉ có thể chỉnh sửa bài viết của chính mình."_s);
    const auto foreignDelete = refusalOf(bobSocial_.deletePost(QString(), id, wall->id()));
    ASSERT_TRUE(foreignDelete);
    EXPECT_EQ(foreignDelete->message(), u"Bạn không có quyền xóa bài viết của người khác."_s);
    const auto localEdit = refusalOf(annSocial_.editPublicPost(u"post_1_2"_s, wall->id(), edited));
    ASSERT_TRUE(localEdit);
    EXPECT_EQ(localEdit->code(), SocialDeletionErrorCode::eventNotFound);

    runTask(annSocial_.editPublicPost(id, wall->id(), edited), 60s);
    const auto posts = eventsSeenBy(bob_, wall->id(), "app.social.post");
    ASSERT_EQ(posts.size(), 2u);
    const json& edit = posts[1]["content"];
    EXPECT_EQ(edit["body"], "* bản sửa");
    EXPECT_EQ(edit["m.relates_to"], json({{"rel_type", "m.replace"}, {"event_id", utf8(id)}}));
    EXPECT_EQ(edit["m.new_content"]["im.vanu.post"]["content"], "bản sửa");
    EXPECT_EQ(edit["im.vanu.post"]["hashtags"], json({"mới"}));
    EXPECT_TRUE(edit["m.new_content"].contains("updated_at"));

    const SocialDeletionResult deleted = runTask(annSocial_.deletePost(annUser_.userId, id, wall->id()), 60s);
    ASSERT_TRUE(deleted.redactionEventId);
    const json gone = eventSeenBy(bob_, wall->id(), id);
    EXPECT_TRUE(gone["content"].empty()) << gone.dump();
    EXPECT_EQ(gone["unsigned"]["redacted_because"]["content"]["reason"], "deleted_by_author");
    EXPECT_FALSE(storedIds(ownPostsOnServer(ann_)).contains(id));
}

TEST_F(SocialPublishingSynapse, ALocalPostIsDeletedFromTheOwnPostsWithoutARedaction)
{
    MatrixSocialService::NewPost post;
    post.content = u"riêng"_s;
    post.visibility = PostVisibility::ONLY_ME;
    const QString id = runTask(annSocial_.publishPost(post), 60s);
    ASSERT_TRUE(storedIds(ownPostsOnServer(ann_)).contains(id));
    const SocialDeletionResult deleted = runTask(annSocial_.deletePost(QString(), id, std::nullopt), 60s);
    EXPECT_FALSE(deleted.redactionEventId);
    EXPECT_FALSE(storedIds(ownPostsOnServer(ann_)).contains(id));
}

// -- pages, restrictions and stories --

TEST_F(SocialPublishingSynapse, AnAnnouncementPageTakesPostsOnlyFromItsEditorsAndARestrictedUserPostsNothing)
{
    MatrixSocialService::NewSocialPage page;
    page.name = u"Thông báo"_s;
    page.category = u"ANNOUNCEMENT"_s;
    page.postingMode = u"ADMINS_ONLY"_s;
    page.visibilityMode = u"PUBLIC"_s;
    page.allowComments = false;
    const QString pageId = runTask(annSocial_.createSocialPage(page), 60s);
    syncAll();
    bobJoins(pageId);

    MatrixSocialService::NewPost post;
    post.content = u"tin"_s;
    post.targetRoomId = u" "_s + pageId + u" "_s;
    const auto refused = refusalOf(bobSocial_.publishPost(post));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), SocialDeletionErrorCode::forbidden);
    EXPECT_TRUE(refused->message().startsWith(u"Trang / Tường nhóm này đang ở chế độ Kênh thông báo"_s));

    const QString annPost = runTask(annSocial_.publishPost(post), 60s);
    const auto posts = eventsSeenBy(bob_, pageId, "app.social.post");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(posts[0].value("event_id", "")), annPost);
    EXPECT_EQ(posts[0]["content"]["group_id"], utf8(pageId));
    EXPECT_EQ(posts[0]["content"]["group_name"], "Thông báo");
    syncAll();

    // Comments closed to members: Bob is refused, Ann (the owner) comments.
    const auto closed = refusalOf(bobSocial_.addComment(annPost, std::nullopt, pageId, u"hay"_s));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message(), u"Trang / Tường nhóm này đã khóa tính năng bình luận đối với thành viên thường."_s);
    const auto ownComment = runTask(annSocial_.addComment(annPost, std::nullopt, pageId, u"ghim"_s), 60s);
    ASSERT_TRUE(ownComment && ownComment->startsWith(u'$'));

    // Restricted by governance: neither posts, edits, comments nor stories, each with its message.
    runTask(bobSocial_.publishAdminGovernanceAction(u"ban_social_user"_s, {{"target_user_id", utf8(bobUser_.userId)}},
        QString()));
    post.targetRoomId.reset();
    const QString restricted = u"Tài khoản của bạn hiện đang bị hạn chế quyền đăng bài trên Mạng xã hội nội bộ bởi "
                               u"Quản trị viên Hệ thống."_s;
    const auto noPost = refusalOf(bobSocial_.publishPost(post));
    ASSERT_TRUE(noPost);
    EXPECT_EQ(noPost->message(), restricted);
    const auto noComment = refusalOf(bobSocial_.addComment(annPost, std::nullopt, pageId, u"x"_s));
    ASSERT_TRUE(noComment);
    EXPECT_EQ(noComment->message(), restricted);
    const auto noStory = refusalOf(bobSocial_.publishStory(std::nullopt, u"gradient:1"_s));
    ASSERT_TRUE(noStory);
    EXPECT_EQ(noStory->message(), u"Tài khoản của bạn hiện đang bị hạn chế quyền đăng Tin 24h trên Mạng xã hội nội bộ "
                                  u"bởi Quản trị viên Hệ thống."_s);
    EXPECT_TRUE(runTask(bobSocial_.ensureMySocialRoom(u"story"_s, false)) == nullptr);
}

TEST_F(SocialPublishingSynapse, StoriesGoToTheStoryRoomWithTheirMediaTypeAndOnlyTheirAuthorDeletesThem)
{
    const QString video = runTask(annSocial_.publishStory(u"chiều"_s, u"mxc://localhost/clip.mp4"_s), 60s);
    const QString text = runTask(annSocial_.publishStory(std::nullopt, u"gradient:3"_s), 60s);
    const auto storyRoom = runTask(annSocial_.ensureMySocialRoom(u"story"_s, false));
    ASSERT_TRUE(storyRoom);
    const json first = eventSeenBy(bob_, storyRoom->id(), video);
    EXPECT_EQ(first.value("type", ""), "app.social.story");
    EXPECT_EQ(first["content"]["media_type"], "m.video");
    EXPECT_EQ(first["content"]["body"], "[Story 24h] chiều");
    EXPECT_EQ(eventSeenBy(bob_, storyRoom->id(), text)["content"]["media_type"], "m.text");

    bobJoins(storyRoom->id());
    const auto foreign = refusalOf(bobSocial_.deleteStory(annUser_.userId, video));
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->message(), u"Bạn chỉ có thể xóa Tin 24h của chính mình."_s);
    // Without an author Bob's deletion hides it for him only: the event is not his to redact.
    runTask(bobSocial_.deleteStory(std::nullopt, video), 60s);
    EXPECT_FALSE(eventSeenBy(ann_, storyRoom->id(), video)["content"].empty());
    EXPECT_TRUE(bobSocial_.loadDeletedCommentIdsFromAccountData().contains(video));

    runTask(annSocial_.deleteStory(annUser_.userId, video), 60s);
    const json gone = eventSeenBy(bob_, storyRoom->id(), video);
    EXPECT_EQ(gone["unsigned"]["redacted_because"]["content"]["reason"], "story_deleted_by_author");
}

// -- comments --

TEST_F(SocialPublishingSynapse, ACommentIsThreadedUnderThePostCopiedToTheWritersWallEditedAndDeletedOnlyByItsWriter)
{
    MatrixSocialService::NewPost post;
    post.content = u"bài"_s;
    const QString postId = runTask(annSocial_.publishPost(post), 60s);
    const auto annWall = runTask(annSocial_.ensureMySocialRoom(u"public"_s, false));
    ASSERT_TRUE(annWall);
    const auto bobWall = runTask(bobSocial_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(bobWall);
    bobJoins(annWall->id());

    const auto commentId = runTask(bobSocial_.addComment(postId, std::nullopt, annWall->id(), u"<b>hay</b>"_s), 60s);
    ASSERT_TRUE(commentId && commentId->startsWith(u'$'));
    const json comment = eventSeenBy(ann_, annWall->id(), *commentId);
    EXPECT_EQ(comment.value("type", ""), "app.social.comment");
    EXPECT_EQ(comment["content"]["m.relates_to"]["rel_type"], "m.thread");
    EXPECT_EQ(comment["content"]["m.relates_to"]["event_id"], utf8(postId));
    EXPECT_EQ(comment["content"]["im.vanu.comment"]["content"], "<b>hay</b>");
    // The post's author, read from the post, is told.
    EXPECT_EQ(comment["content"]["m.mentions"]["user_ids"], json({utf8(annUser_.userId)}));
    bool indexed = false;
    for (const PostComment& kept : bobSocial_.loadCommentsFromAccountData())
        indexed = indexed || kept.id == *commentId;
    EXPECT_TRUE(indexed);

    // The copy in Bob's own public wall names what it copies.
    const std::vector<json> copies = copiesOnceThere(bobWall->id());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]["content"]["origin_comment_id"], utf8(*commentId));
    EXPECT_EQ(copies[0]["content"]["im.vanu.comment"]["origin_comment_id"], utf8(*commentId));
    EXPECT_EQ(copies[0]["content"]["post_id"], utf8(postId));

    // Ann's reply names Bob through the comment it answers; it is not copied into her own wall twice.
    syncAll();
    const auto replyId = runTask(annSocial_.addComment(postId, commentId, annWall->id(), u"cảm ơn"_s), 60s);
    ASSERT_TRUE(replyId);
    const json reply = eventSeenBy(bob_, annWall->id(), *replyId);
    EXPECT_EQ(reply["content"]["m.relates_to"]["m.in_reply_to"]["event_id"], utf8(*commentId));
    EXPECT_EQ(reply["content"]["m.mentions"]["user_ids"], json({utf8(bobUser_.userId)}));
    EXPECT_EQ(eventsSeenBy(bob_, annWall->id(), "app.social.comment").size(), 2u);

    // Bob edits his comment.
    PostComment edited;
    edited.id = *commentId;
    edited.postId = postId;
    edited.authorId = bobUser_.userId;
    edited.authorName = u"Bob"_s;
    edited.content = u"rất hay"_s;
    edited.isEdited = true;
    runTask(bobSocial_.editComment(postId, annWall->id(), edited), 60s);
    const auto comments = eventsSeenBy(ann_, annWall->id(), "app.social.comment");
    ASSERT_EQ(comments.size(), 3u);
    EXPECT_EQ(comments[2]["content"]["body"], "* rất hay");
    EXPECT_EQ(comments[2]["content"]["m.relates_to"],
        json({{"rel_type", "m.replace"}, {"event_id", utf8(*commentId)}}));
    EXPECT_EQ(comments[2]["content"]["m.new_content"]["im.vanu.comment"]["content"], "rất hay");

    // Ann may not delete Bob's comment, whether she names him or only the event does.
    for (const QString& named : {bobUser_.userId, QString()}) {
        const auto refused = refusalOf(annSocial_.deleteComment(named, *commentId, annWall->id()));
        ASSERT_TRUE(refused) << named.toStdString();
        EXPECT_EQ(refused->message(), u"Bạn không có quyền xóa bình luận của người khác."_s);
    }
    const SocialDeletionResult deleted =
        runTask(bobSocial_.deleteComment(bobUser_.userId, *commentId, annWall->id()), 60s);
    ASSERT_TRUE(deleted.redactionEventId);
    EXPECT_EQ(eventSeenBy(ann_, annWall->id(), *commentId)["unsigned"]["redacted_because"]["content"]["reason"],
        "deleted_by_author");
    for (const PostComment& kept : bobSocial_.loadCommentsFromAccountData())
        EXPECT_NE(kept.id, *commentId);

    // Ann, a configured administrator, takes her own reply down in every room that holds it.
    // Bob is none: his takedown does nothing.
    runTask(bobSocial_.adminForceTakedownContent(annWall->id(), *replyId), 60s);
    EXPECT_FALSE(eventSeenBy(bob_, annWall->id(), *replyId)["content"].empty());
    // The services read the configured administrators when they are made.
    MatrixSocialService::configure({QString(), {annUser_.userId}});
    MatrixSocialService annAdmin([this] { return ann_; });
    runTask(annAdmin.adminForceTakedownContent(annWall->id(), *replyId), 60s);
    EXPECT_EQ(eventSeenBy(bob_, annWall->id(), *replyId)["unsigned"]["redacted_because"]["content"]["reason"],
        "admin_takedown: Quản trị viên gỡ trực tiếp từ Bảng tin");
    EXPECT_TRUE(annAdmin.governance().takenDownIds().contains(*replyId));
}

TEST_F(SocialPublishingSynapse, ACommentOnALocalPostStaysInTheIndexAndOneOnAPostFoundNowhereIsRefused)
{
    const auto local = runTask(bobSocial_.addComment(u"post_1_2"_s, std::nullopt, std::nullopt, u"ghi chú"_s), 60s);
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->startsWith(u"cmt_"_s)) << local->toStdString();
    bool indexed = false;
    for (const PostComment& kept : bobSocial_.loadCommentsFromAccountData())
        indexed = indexed || (kept.id == *local && kept.postId == u"post_1_2"_s);
    EXPECT_TRUE(indexed);
    EXPECT_TRUE(runTask(bobSocial_.ensureMySocialRoom(u"public"_s, false)) == nullptr);

    const auto nowhere = refusalOf(bobSocial_.addComment(u"$nowhere:localhost"_s, std::nullopt, std::nullopt, u"?"_s));
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(nowhere->code(), SocialDeletionErrorCode::roomNotFound);
    EXPECT_EQ(nowhere->message(), u"Không tìm thấy Bảng tin chứa bài viết."_s);

    // Deleting a comment whose room is gone drops the local copy and still says so.
    const auto gone = refusalOf(bobSocial_.deleteComment(QString(), u"$gone:localhost"_s, std::nullopt));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->code(), SocialDeletionErrorCode::roomNotFound);
}

TEST_F(SocialPublishingSynapse, ACommentTheServerRefusesInEveryFormIsAFailureAndKeptNowhere)
{
    // A public room whose settings allow comments but whose levels let members send neither form.
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.powerLevelContentOverride = json{{"events_default", 50},
        {"events", {{"app.social.comment", 50}, {"m.room.message", 50}}}};
    options.initialState.push_back({u"app.social.page.config"_s, QString(),
        {{"posting_mode", "ALL_MEMBERS"}, {"allow_comments", true}}});
    const QString roomId = runTask(matrix::createRoom(ann_->api(), std::move(options)));
    const QString postId = runTask(matrix::sendEvent(ann_->api(), roomId, u"app.social.post"_s,
        matrix::Client::newTransactionId(), nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "p"}}));
    bobJoins(roomId);

    const auto refused = refusalOf(bobSocial_.addComment(postId, std::nullopt, roomId, u"bị chặn"_s));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), SocialDeletionErrorCode::networkError);
    EXPECT_EQ(refused->message(), u"Máy chủ Matrix không xác nhận bình luận."_s);
    EXPECT_TRUE(bobSocial_.loadCommentsFromAccountData().empty());
    EXPECT_TRUE(eventsSeenBy(ann_, roomId, "app.social.comment").empty());
    EXPECT_TRUE(eventsSeenBy(ann_, roomId, "m.room.message").empty());
}

TEST_F(SocialPublishingSynapse, OnlyACommentWrittenInAPublicRoomIsCopiedIntoTheWritersWorldReadableWall)
{
    const auto bobWall = runTask(bobSocial_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(bobWall);
    // A private group wall of Ann's: what Bob writes there stays there.
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PrivateChat;
    options.invite.append(bobUser_.userId);
    const QString groupId = runTask(matrix::createRoom(ann_->api(), std::move(options)));
    const QString groupPost = runTask(matrix::sendEvent(ann_->api(), groupId, u"app.social.post"_s,
        matrix::Client::newTransactionId(), nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "p"}}));
    bobJoins(groupId);
    const auto inGroup = runTask(bobSocial_.addComment(groupPost, std::nullopt, groupId, u"nội bộ"_s), 60s);
    ASSERT_TRUE(inGroup && inGroup->startsWith(u'$'));

    MatrixSocialService::NewPost post;
    post.content = u"công khai"_s;
    const QString wallPost = runTask(annSocial_.publishPost(post), 60s);
    const auto annWall = runTask(annSocial_.ensureMySocialRoom(u"public"_s, false));
    ASSERT_TRUE(annWall);
    bobJoins(annWall->id());
    const auto onWall = runTask(bobSocial_.addComment(wallPost, std::nullopt, annWall->id(), u"chào"_s), 60s);
    ASSERT_TRUE(onWall);

    // The copies are sent in the order of the comments: once the second is there, the first would be too.
    const std::vector<json> copies = copiesOnceThere(bobWall->id());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]["content"]["origin_comment_id"], utf8(*onWall));
}

// -- comment sends and redactions the server refuses --

struct CommentSendRow
{
    const char* name;
    // The room's level for app.social.comment (members are at 0).
    int commentLevel;
    bool failLibrarySends;
    // The type and the kind of send that went through.
    const char* sentType;
    bool raw;
};

class CommentSends : public SocialPublishingSynapse, public ::testing::WithParamInterface<CommentSendRow>
{
};

TEST_P(CommentSends, ACommentFallsBackThroughTheOtherTypeAndTheRawSendsUntilOneIsAccepted)
{
    const CommentSendRow& row = GetParam();
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.powerLevelContentOverride = json{{"events", {{"app.social.comment", row.commentLevel}}}};
    options.initialState.push_back({u"app.social.page.config"_s, QString(),
        {{"posting_mode", "ALL_MEMBERS"}, {"allow_comments", true}}});
    const QString roomId = runTask(matrix::createRoom(ann_->api(), std::move(options)));
    const QString postId = runTask(matrix::sendEvent(ann_->api(), roomId, u"app.social.post"_s,
        matrix::Client::newTransactionId(), nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "p"}}));
    bobJoins(roomId);

    bobWire_->failLibrarySends = row.failLibrarySends;
    bobWire_->sends.clear();
    const auto id = runTask(bobSocial_.addComment(postId, std::nullopt, roomId, u"qua"_s), 60s);
    bobWire_->failLibrarySends = false;
    ASSERT_TRUE(id && id->startsWith(u'$'));
    const json event = eventSeenBy(ann_, roomId, *id);
    EXPECT_EQ(event.value("type", ""), row.sentType);
    EXPECT_EQ(event["content"]["im.vanu.comment"]["content"], "qua");
    ASSERT_FALSE(bobWire_->sends.isEmpty());
    EXPECT_EQ(bobWire_->sends.last().contains(u"/qvr_cmt_"_s), row.raw) << bobWire_->sends.join(u' ').toStdString();
    bool indexed = false;
    for (const PostComment& kept : bobSocial_.loadCommentsFromAccountData())
        indexed = indexed || kept.id == *id;
    EXPECT_TRUE(indexed);
}

INSTANTIATE_TEST_SUITE_P(Table, CommentSends,
    ::testing::Values(CommentSendRow{"AsACommentWhereAllowed", 0, false, "app.social.comment", false},
        CommentSendRow{"AsAMessageWhereCommentsNeedALevel", 50, false, "m.room.message", false},
        CommentSendRow{"RawWhenTheLibrarySendsAreRefused", 0, true, "app.social.comment", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocialPublishingSynapse, ARedactionTheServerDoesNotFindIsEventNotFoundWithItsMessageAndKeepsTheComment)
{
    const auto bobWall = runTask(bobSocial_.ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(bobWall);
    MatrixSocialService::NewPost post;
    post.content = u"bài"_s;
    const QString postId = runTask(bobSocial_.publishPost(post), 60s);
    const auto commentId = runTask(bobSocial_.addComment(postId, std::nullopt, bobWall->id(), u"x"_s), 60s);
    ASSERT_TRUE(commentId);

    bobWire_->failRedactions = true;
    const auto postRefusal = refusalOf(bobSocial_.deletePost(bobUser_.userId, postId, bobWall->id()));
    ASSERT_TRUE(postRefusal);
    EXPECT_EQ(postRefusal->code(), SocialDeletionErrorCode::eventNotFound);
    EXPECT_EQ(postRefusal->message(), u"Máy chủ Matrix từ chối xóa bài viết: Event not found"_s);
    EXPECT_TRUE(storedIds(ownPostsOnServer(bob_)).contains(postId));
    const auto commentRefusal = refusalOf(bobSocial_.deleteComment(bobUser_.userId, *commentId, bobWall->id()));
    ASSERT_TRUE(commentRefusal);
    EXPECT_EQ(commentRefusal->code(), SocialDeletionErrorCode::eventNotFound);
    EXPECT_EQ(commentRefusal->message(), u"Máy chủ Matrix từ chối xóa bình luận: Event not found"_s);
    bool kept = false;
    for (const PostComment& comment : bobSocial_.loadCommentsFromAccountData())
        kept = kept || comment.id == *commentId;
    EXPECT_TRUE(kept);
    bobWire_->failRedactions = false;
    EXPECT_FALSE(eventSeenBy(ann_, bobWall->id(), postId)["content"].empty());
}

} // namespace
} // namespace zv
