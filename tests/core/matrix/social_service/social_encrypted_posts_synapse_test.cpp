// Posts of an encrypted friends wall on the local homeserver, with two accounts signed in through their own
// Matrix services (encryption running): the owner's post is read as a post, a friend's encrypted post is not,
// whether the feed walks read the owner's timeline or the post is looked up by id; the posts of both friends
// audiences as the friend decrypts them, key for key.
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_relations.h"
#include "core/matrix/social/social_room_builders.h"
#include "core/matrix/social/social_room_posts.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_feed_sources.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/sealed_cache_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;
using test::waitUntil;

class SocialEncryptedPostsSynapse : public test::MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = test::homeserverUrl().toString();
        annUser_ = runTask(test::registerUser(u"se-ann"_s));
        lanUser_ = runTask(test::registerUser(u"se-lan"_s));
        ann_ = &startSignedIn(annUser_);
        lan_ = &startSignedIn(lanUser_);
        social_ = std::make_unique<MatrixSocialService>([this] { return ann_->currentClient(); });
    }

    void TearDown() override
    {
        social_.reset();
        MatrixSessionFixture::TearDown();
    }

    // Ann's friends wall as the own walls are made: encrypted, only the owner posts, friends comment and react;
    // Lan joined and both clients seeing the room encrypted.
    QString friendsWall()
    {
        matrix::Client& ann = ann_->client();
        matrix::Client& lan = lan_->client();
        matrix::CreateRoomOptions options;
        options.preset = matrix::RoomPreset::PrivateChat;
        options.invite.append(lanUser_.userId);
        options.powerLevelContentOverride = json(socialrooms::buildTimelinePowerLevels(false, annUser_.userId, true));
        options.initialState.push_back({u"m.room.encryption"_s, QString(), {{"algorithm", "m.megolm.v1.aes-sha2"}}});
        options.initialState.push_back(
            {u"app.social.partition"_s, QString(), {{"partition", "friends"}, {"owner", annUser_.userId.toStdString()}}});
        const QString wallId = runTask(matrix::createRoom(ann.api(), std::move(options)));
        EXPECT_TRUE(waitUntil([&] { return lan.room(wallId) != nullptr; }, 30s));
        runTask(lan.joinRoom(wallId));
        EXPECT_TRUE(waitUntil([&] {
            const auto room = ann.room(wallId);
            const auto member = room ? room->member(lanUser_.userId) : std::nullopt;
            return room && room->isEncrypted() && member && member->membership() == matrix::Membership::Join;
        }, 30s));
        EXPECT_TRUE(waitUntil([&] { return lan.room(wallId) && lan.room(wallId)->isEncrypted(); }, 30s));
        return wallId;
    }

    // Ann's own friends wall as `social` makes it, Lan accepted as a friend and joined; empty when that failed.
    QString ownFriendsWallWithLan(MatrixSocialService& social)
    {
        matrix::Client& ann = ann_->client();
        matrix::Client& lan = lan_->client();
        const auto wall = runTask(social.ensureMySocialRoom(u"friends"_s, true), 60s);
        if (!wall)
            return {};
        const QString wallId = wall->id();
        runTask(social.acceptFriendSharing(lanUser_.userId), 60s);
        if (!waitUntil([&] { return lan.room(wallId) != nullptr; }, 30s))
            return {};
        runTask(lan.joinRoom(wallId));
        const bool joined = waitUntil([&] {
            const auto room = ann.room(wallId);
            const auto member = room ? room->member(lanUser_.userId) : std::nullopt;
            return room && room->isEncrypted() && member && member->membership() == matrix::Membership::Join;
        }, 30s);
        return joined ? wallId : QString();
    }

    // The event as Lan's client reads it once decrypted; none when it never is.
    std::optional<matrix::Event> decryptedByLan(const QString& roomId, const QString& eventId, const QString& type)
    {
        std::optional<matrix::Event> read;
        const bool opened = waitUntil([&] {
            try {
                read = runTask(lan_->client().getEventById(roomId, eventId));
            } catch (const std::exception&) {
                read.reset();
            }
            return read && read->type() == type;
        }, 30s);
        return opened ? read : std::nullopt;
    }

    test::TestUser annUser_;
    test::TestUser lanUser_;
    MatrixService* ann_ = nullptr;
    MatrixService* lan_ = nullptr;
    std::unique_ptr<MatrixSocialService> social_;
};

TEST_F(SocialEncryptedPostsSynapse, AFriendsEncryptedPostIsNoPostOfTheWallButTheOwnersIs)
{
    matrix::Client& ann = ann_->client();
    matrix::Client& lan = lan_->client();
    const QString wallId = friendsWall();

    const json nested = {{"content", "@se-ann hello"}, {"mentions", {annUser_.userId.toStdString()}}};
    const QString forged = runTask(lan.sender().sendEvent(wallId, u"app.social.post"_s,
        json{{"msgtype", "m.text"}, {"body", "post"}, {"im.vanu.post", nested}}), 60s);
    const QString own = runTask(ann.sender().sendEvent(wallId, u"app.social.post"_s,
        json{{"msgtype", "m.text"}, {"body", "post"}, {"im.vanu.post", {{"content", "mine"}}}}), 60s);

    // Both travel encrypted and Ann's client reads them decrypted.
    std::optional<matrix::Event> forgedEvent;
    ASSERT_TRUE(waitUntil([&] {
        try {
            forgedEvent = runTask(ann.getEventById(wallId, forged));
        } catch (const std::exception&) {
            forgedEvent.reset();
        }
        return forgedEvent && forgedEvent->type() == u"app.social.post"_s;
    }, 30s));
    EXPECT_TRUE(forgedEvent->isDecrypted());

    // Looked up by id: the owner's post, not the friend's.
    const auto ownFound = runTask(social_->resolveAndFetchPostById(own, wallId));
    ASSERT_TRUE(ownFound.post);
    EXPECT_EQ(ownFound.post->content, u"mine"_s);
    EXPECT_EQ(ownFound.post->visibility, PostVisibility::CLOSE_FRIENDS);
    EXPECT_FALSE(runTask(social_->resolveAndFetchPostById(forged, wallId)).post.has_value());

    // The friend's emotion on Ann's post travels encrypted too, through the friend's social service.
    MatrixSocialService lanSocial([this] { return lan_->currentClient(); });
    runTask(lanSocial.sendReaction(u"❤️"_s, own, wallId), 60s);

    // The feed walks over Ann's timeline: one post with the friend's emotion, which notifies Ann; the friend's
    // "mention" notifies nobody.
    const auto timeline = runTask(ann.openTimeline(wallId, {}, 150));
    ASSERT_TRUE(waitUntil([&] {
        int decrypted = 0;
        for (const matrix::Event& event : timeline->events())
            decrypted += event.type() == u"app.social.post"_s || event.type() == u"m.reaction"_s;
        return decrypted == 3;
    }, 30s));
    socialfeed::FeedRoom room = socialservice::feedRoomOf(*ann.room(wallId));
    for (const matrix::Event& event : timeline->events())
        room.events.push_back(socialservice::feedEventOf(event));
    socialfeed::FeedPassTables pass;
    pass.viewerId = annUser_.userId;
    pass.now = MicroDateTime::nowLocal();
    socialfeed::AuthorResolver authors(social_->feedAuthorLookups());
    socialfeed::FeedRoomTables tables = socialfeed::buildRoomTables(room, pass);
    socialfeed::relateRoom(room, tables, pass, authors);
    socialfeed::readRoomPostsAndStories(room, tables, pass, authors);
    ASSERT_EQ(pass.posts.size(), 1u);
    EXPECT_EQ(pass.posts[0].id, own);
    EXPECT_EQ(pass.posts[0].likesCount, 1);
    ASSERT_EQ(pass.notifications.size(), 1u);
    EXPECT_EQ(pass.notifications[0].type, u"reaction"_s);
    EXPECT_EQ(pass.notifications[0].actorId, lanUser_.userId);
    EXPECT_EQ(pass.notifications[0].postId, own);
}

TEST_F(SocialEncryptedPostsSynapse, AFriendsPostGoesEncryptedToTheFriendsWallAndAFriendWhoLeftIsInvitedAgain)
{
    matrix::Client& ann = ann_->client();
    matrix::Client& lan = lan_->client();
    const QString wallId = ownFriendsWallWithLan(*social_);
    ASSERT_FALSE(wallId.isEmpty());

    MatrixSocialService::NewPost post;
    post.content = u"chỉ bạn bè"_s;
    post.visibility = PostVisibility::FOLLOWERS;
    const QString first = runTask(social_->publishPost(post), 60s);
    ASSERT_TRUE(first.startsWith(u'$'));
    // It travels sealed and the friend reads it opened, with its exact audience.
    const json raw = runTask(matrix::getEvent(lan.api(), wallId, first));
    EXPECT_EQ(raw.value("type", ""), "m.room.encrypted");
    std::optional<matrix::Event> read;
    ASSERT_TRUE(waitUntil([&] {
        try {
            read = runTask(lan.getEventById(wallId, first));
        } catch (const std::exception&) {
            read.reset();
        }
        return read && read->type() == u"app.social.post"_s;
    }, 30s));
    EXPECT_EQ(read->content()["im.vanu.post"]["content"], "chỉ bạn bè");
    EXPECT_EQ(read->content()["im.vanu.post"]["visibility"], "FOLLOWERS");
    EXPECT_EQ(read->content()["visibility"], "friends_only");
    // Friends-wall posts are not copied into the own posts.
    for (const PostDto& stored : social_->loadPersonalPostsFromAccountData())
        EXPECT_NE(stored.id, first);

    // The friend leaves; the next post invites them back.
    runTask(lan.leaveRoom(wallId));
    ASSERT_TRUE(waitUntil([&] {
        const auto member = ann.room(wallId)->member(lanUser_.userId);
        return member && member->membership() == matrix::Membership::Leave;
    }, 30s));
    post.content = u"lần hai"_s;
    post.visibility = PostVisibility::CLOSE_FRIENDS;
    const QString second = runTask(social_->publishPost(post), 60s);
    ASSERT_TRUE(second.startsWith(u'$'));
    const json member = runTask(matrix::getStateEvent(ann.api(), wallId, u"m.room.member"_s, lanUser_.userId));
    EXPECT_EQ(member.value("membership", ""), "invite");
}

TEST_F(SocialEncryptedPostsSynapse, TheFeedPassOfEachFriendReadsTheEncryptedWallDecrypted)
{
    matrix::Client& ann = ann_->client();
    matrix::Client& lan = lan_->client();
    const QString wallId = friendsWall();

    const QString own = runTask(ann.sender().sendEvent(wallId, u"app.social.post"_s,
        json{{"msgtype", "m.text"}, {"body", "post"}, {"im.vanu.post", {{"content", "for friends"}}}}), 60s);
    // Lan may comment and react, not post: an encrypted post of Lan's is no post.
    const QString forged = runTask(lan.sender().sendEvent(wallId, u"app.social.post"_s,
        json{{"msgtype", "m.text"}, {"body", "post"}, {"im.vanu.post", {{"content", "not mine to post"}}}}), 60s);
    const QString lansComment = runTask(lan.sender().sendEvent(wallId, u"app.social.comment"_s,
        json{{"msgtype", "m.text"}, {"body", "lovely"},
            {"im.vanu.comment", {{"post_id", own.toStdString()}, {"content", "lovely"}}},
            {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", own.toStdString()}}}}), 60s);
    MatrixSocialService lanSocial([this] { return lan_->currentClient(); });
    runTask(lanSocial.sendReaction(u"❤️"_s, own, wallId), 60s);

    // Ann's pass, once her client has the friend's keys: her post with the friend's emotion and comment, and
    // both in her activity list.
    MatrixSocialTimelineData annFeed;
    ASSERT_TRUE(waitUntil([&] {
        annFeed = runTask(social_->syncTimeline());
        return annFeed.posts.size() == 1 && annFeed.posts[0].likesCount == 1
            && annFeed.commentsByPost.value(own).size() == 1;
    }, 30s));
    EXPECT_EQ(annFeed.posts[0].id, own);
    EXPECT_EQ(annFeed.posts[0].content, u"for friends"_s);
    EXPECT_EQ(annFeed.posts[0].visibility, PostVisibility::CLOSE_FRIENDS);
    EXPECT_EQ(annFeed.posts[0].commentsCount, 1);
    EXPECT_EQ(annFeed.commentsByPost.value(own).front().id, lansComment);
    QStringList annHears;
    for (const SocialNotificationItem& item : annFeed.notifications)
        annHears.append(item.type + u':' + item.actorId);
    std::sort(annHears.begin(), annHears.end());
    EXPECT_EQ(annHears, (QStringList{u"comment:"_s + lanUser_.userId, u"reaction:"_s + lanUser_.userId}));
    for (const PostDto& post : annFeed.posts)
        EXPECT_NE(post.id, forged);

    // Lan's pass reads the same wall: the own emotion shows, nothing concerns Lan.
    MatrixSocialTimelineData lanFeed;
    ASSERT_TRUE(waitUntil([&] {
        lanFeed = runTask(lanSocial.syncTimeline());
        return lanFeed.posts.size() == 1 && lanFeed.posts[0].isLiked;
    }, 30s));
    EXPECT_EQ(lanFeed.posts[0].id, own);
    EXPECT_EQ(lanFeed.posts[0].userReaction, std::optional<QString>(u"LOVE"_s));
    EXPECT_TRUE(lanFeed.notifications.empty());
}

// Both friends audiences as they are made on a fixed clock, each body as the friend decrypts it.
TEST_F(SocialEncryptedPostsSynapse, PostsForFollowersAndCloseFriendsAreReadByTheFriendExactlyAsMade)
{
    const MicroDateTime now = *MicroDateTime::fromIso8601String(u"2026-12-28T09:30:00.125"_s);
    MatrixSocialService social([this] { return ann_->currentClient(); }, [now] { return now; });
    const QString wallId = ownFriendsWallWithLan(social);
    ASSERT_FALSE(wallId.isEmpty());

    const std::string me = annUser_.userId.toStdString();
    const std::string name = annUser_.localpart.toStdString();
    const std::string ms = std::to_string(now.microsecondsSinceEpoch() / 1000);
    struct Row
    {
        PostVisibility visibility;
        const char* text;
        const char* audience;
    };
    for (const Row& row : {Row{PostVisibility::FOLLOWERS, "Cuối tuần đi cắm trại", "FOLLOWERS"},
             Row{PostVisibility::CLOSE_FRIENDS, "Chỉ nhóm thân", "CLOSE_FRIENDS"}}) {
        SCOPED_TRACE(row.audience);
        MatrixSocialService::NewPost post;
        post.content = QString::fromUtf8(row.text);
        post.visibility = row.visibility;
        const QString id = runTask(social.publishPost(post), 60s);
        ASSERT_TRUE(id.startsWith(u'$'));
        const std::string text = row.text;
        const json expected = json::parse(R"({"msgtype":"m.text","body":")" + text + R"(","formatted_body":")" + text
            + R"(","format":"org.matrix.custom.html","attachments":[],"media_urls":[],"visibility":"friends_only",)"
              R"("tags":[],"hashtags":[],"mentions":[],"author_id":")" + me + R"(","author_name":")" + name
            + R"(","created_at":)" + ms + R"(,"created_at_iso":"2026-12-28T09:30:00.125",)"
              R"("im.vanu.post":{"content":")" + text + R"(","media_urls":[],"media_types":[],"location":null,)"
              R"("feeling":null,"hashtags":[],"mentions":[],"author_id":")" + me + R"(","author_name":")" + name
            + R"(","author_avatar":null,"visibility":")" + row.audience
            + R"(","created_at":"2026-12-28T09:30:00.125"}})");
        // On the server only its ciphertext.
        EXPECT_EQ(runTask(matrix::getEvent(lan_->client().api(), wallId, id)).value("type", ""), "m.room.encrypted");
        const auto read = decryptedByLan(wallId, id, u"app.social.post"_s);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isDecrypted());
        EXPECT_EQ(read->content(), expected) << read->content().dump();
    }
}

// What a pass gives, item by item: posts with their counts and texts, each post's comments, the activity list.
QStringList feedSummary(const MatrixSocialTimelineData& feed)
{
    QStringList out;
    for (const PostDto& post : feed.posts)
        out.append(u"post %1 %2 likes %3 comments %4 edited %5"_s.arg(post.id, post.content)
                       .arg(post.likesCount)
                       .arg(post.commentsCount)
                       .arg(post.isEdited));
    QStringList comments;
    for (auto it = feed.commentsByPost.cbegin(); it != feed.commentsByPost.cend(); ++it) {
        for (const PostComment& comment : it.value())
            comments.append(u"comment %1 %2 %3"_s.arg(it.key(), comment.id, comment.content));
    }
    std::sort(comments.begin(), comments.end());
    out += comments;
    for (const SocialNotificationItem& item : feed.notifications)
        out.append(u"notification %1 %2 %3"_s.arg(item.id, item.type, item.actorId));
    return out;
}

// Ann's passes keep what they decrypted between them, in memory and sealed in her store: after an edit and two
// redactions in the wall (a comment and an emotion), her next pass, and the first pass of a restarted service
// (whose saved events predate the edit and the redactions), give what a pass that reads every event anew gives;
// saved events that do not read are read anew too; an account reset lets go of what was kept in memory.
TEST_F(SocialEncryptedPostsSynapse, APassAfterAnEditAndRedactionsGivesWhatAFreshPassGivesAndTheResetDropsWhatItKept)
{
    matrix::Client& ann = ann_->client();
    matrix::Client& lan = lan_->client();
    const QString wallId = friendsWall();
    const QString own = runTask(ann.sender().sendEvent(wallId, u"app.social.post"_s,
        json{{"msgtype", "m.text"}, {"body", "post"}, {"im.vanu.post", {{"content", "before the edit"}}}}), 60s);
    const auto commentOn = [&](const std::string& text) {
        return runTask(lan.sender().sendEvent(wallId, u"app.social.comment"_s,
            json{{"msgtype", "m.text"}, {"body", text},
                {"im.vanu.comment", {{"post_id", own.toStdString()}, {"content", text}}},
                {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", own.toStdString()}}}}), 60s);
    };
    const QString kept = commentOn("stays");
    const QString withdrawn = commentOn("taken back");
    // An emotion as the reactions send it, encrypted like everything in the wall.
    const QString emotion = runTask(lan.sender().sendEvent(wallId, u"m.reaction"_s,
        json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", own.toStdString()}, {"key", "❤️"}}},
            {"post_id", own.toStdString()}}), 60s);
    MatrixSocialTimelineData first;
    ASSERT_TRUE(waitUntil([&] {
        first = runTask(social_->syncTimeline());
        return first.commentsByPost.value(own).size() == 2 && first.posts.size() == 1
            && first.posts[0].likesCount == 1;
    }, 30s));
    EXPECT_GT(social_->keptFeedEventCount(), 0u);
    EXPECT_GT(social_->savedFeedEventCount(wallId).value_or(0), 0u);
    // What a restart finds saved: the wall before the edit and the redactions.
    MatrixSocialService restarted([this] { return ann_->currentClient(); });

    runTask(ann.sender().sendEvent(wallId, u"app.social.post"_s,
        json{{"msgtype", "m.text"}, {"body", "* after the edit"},
            {"m.new_content", {{"msgtype", "m.text"}, {"body", "after the edit"},
                {"im.vanu.post", {{"content", "after the edit"}}}}},
            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", own.toStdString()}}}}), 60s);
    // The redacted comment and emotion are replaced in the store by their redacted forms, in their places.
    runTask(matrix::redactEvent(lan.api(), wallId, withdrawn, matrix::Client::newTransactionId(), u"no"_s));
    runTask(matrix::redactEvent(lan.api(), wallId, emotion, matrix::Client::newTransactionId(), u"no"_s));
    const auto showsTheChanges = [&](const MatrixSocialTimelineData& feed) {
        return feed.posts.size() == 1 && feed.posts[0].content == u"after the edit"_s
            && feed.commentsByPost.value(own).size() == 1 && feed.posts[0].likesCount == 0;
    };
    MatrixSocialTimelineData afterRestart;
    ASSERT_TRUE(waitUntil([&] {
        afterRestart = runTask(restarted.syncTimeline());
        return showsTheChanges(afterRestart);
    }, 30s));
    MatrixSocialTimelineData again = runTask(social_->syncTimeline());
    ASSERT_TRUE(showsTheChanges(again));
    EXPECT_TRUE(again.posts[0].isEdited);
    EXPECT_EQ(again.commentsByPost.value(own).front().id, kept);

    // Nothing saved: every event read anew.
    const QString name = MatrixSocialService::savedFeedWindowName();
    ann.store().sealedCache().removeOtherRooms(name, {});
    MatrixSocialService fresh([this] { return ann_->currentClient(); });
    EXPECT_EQ(fresh.keptFeedEventCount(), 0u);
    EXPECT_FALSE(fresh.savedFeedEventCount(wallId));
    const QStringList anew = feedSummary(runTask(fresh.syncTimeline()));
    EXPECT_EQ(feedSummary(again), anew);
    EXPECT_EQ(feedSummary(afterRestart), anew);
    EXPECT_GT(fresh.savedFeedEventCount(wallId).value_or(0), 0u);

    // Saved events that do not read.
    ann.store().sealedCache().write(wallId, name, "not a saved window");
    MatrixSocialService damaged([this] { return ann_->currentClient(); });
    EXPECT_FALSE(damaged.savedFeedEventCount(wallId));
    EXPECT_EQ(feedSummary(runTask(damaged.syncTimeline())), anew);
    EXPECT_GT(damaged.savedFeedEventCount(wallId).value_or(0), 0u);

    social_->resetForNewAccount();
    EXPECT_EQ(social_->keptFeedEventCount(), 0u);
}

} // namespace
} // namespace zv
