// A user's wall brought in before it is shown, and feed passes over the walls of three accounts, against the
// local homeserver: posts, comments, emotions and the activity list each account's pass gives, what a member
// without the right to post cannot slip in, and a wall whose history was paged in read whole by the next pass.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_room_builders.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/timeline.h"
#include "platform/http/http_interceptor.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/fault_server.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;

// Ann, Bob and Cat, each on a client of their own with a social service over it.
class FeedPassSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        annUser_ = runTask(test::registerUser(u"fp-ann"_s));
        bobUser_ = runTask(test::registerUser(u"fp-bob"_s));
        catUser_ = runTask(test::registerUser(u"fp-cat"_s));
        ann_ = clients_.open(&annUser_);
        bob_ = clients_.open(&bobUser_);
        cat_ = clients_.open(&catUser_);
        syncAll();
    }

    // A public wall of `owner` under the owner's wall alias, where only the owner posts and members comment and
    // react; the members joined and every client synced.
    QString wall(matrix::Client* owner, std::vector<matrix::Client*> members)
    {
        matrix::CreateRoomOptions options;
        options.preset = matrix::RoomPreset::PublicChat;
        options.roomAliasName = publicTimelineAliasLocalpart(owner->userId());
        options.initialState.push_back({u"app.social.partition"_s, QString(),
            {{"partition", "public"}, {"owner", owner->userId().toStdString()}, {"version", "1.0"}}});
        options.initialState.push_back(
            {u"m.room.history_visibility"_s, QString(), {{"history_visibility", "world_readable"}}});
        options.powerLevelContentOverride = json(socialrooms::buildTimelinePowerLevels(false, owner->userId(), true));
        const QString roomId = runTask(matrix::createRoom(owner->api(), std::move(options)));
        for (matrix::Client* member : members)
            runTask(member->joinRoom(roomId));
        syncAll();
        return roomId;
    }

    void syncAll()
    {
        for (matrix::Client* client : {ann_, bob_, cat_})
            runTask(client->oneShotSync(30s));
    }

    QString send(matrix::Client* from, const QString& roomId, const QString& type, json content)
    {
        return runTask(matrix::sendEvent(from->api(), roomId, type, matrix::Client::newTransactionId(),
            nlohmann::ordered_json(content)));
    }

    QString post(matrix::Client* from, const QString& roomId, const std::string& text)
    {
        return send(from, roomId, u"app.social.post"_s,
            {{"msgtype", "m.text"}, {"body", text}, {"im.vanu.post", {{"content", text}}}});
    }

    QString comment(matrix::Client* from, const QString& roomId, const QString& postId, const std::string& text)
    {
        return send(from, roomId, u"app.social.comment"_s,
            {{"msgtype", "m.text"}, {"body", text},
                {"im.vanu.comment", {{"post_id", postId.toStdString()}, {"content", text}}},
                {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", postId.toStdString()}}}});
    }

    // An emotion as the social service sends it: on a comment it names the comment's post and the comment.
    QString react(matrix::Client* from, const QString& roomId, const QString& target, const std::string& key,
        const QString& commentPostId = {})
    {
        json content = {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target.toStdString()}, {"key", key}}},
            {"post_id", (commentPostId.isEmpty() ? target : commentPostId).toStdString()}};
        if (!commentPostId.isEmpty())
            content["comment_id"] = target.toStdString();
        return send(from, roomId, u"m.reaction"_s, content);
    }

    static const PostDto* find(const MatrixSocialTimelineData& feed, const QString& id)
    {
        const auto it = std::find_if(feed.posts.begin(), feed.posts.end(), [&id](const PostDto& p) { return p.id == id; });
        return it == feed.posts.end() ? nullptr : &*it;
    }

    static QStringList postIds(const MatrixSocialTimelineData& feed)
    {
        QStringList out;
        for (const PostDto& p : feed.posts)
            out.append(p.id);
        return out;
    }

    static QStringList notifications(const MatrixSocialTimelineData& feed)
    {
        QStringList out;
        for (const SocialNotificationItem& item : feed.notifications)
            out.append(item.type + u':' + item.actorId + u':' + item.postId);
        std::sort(out.begin(), out.end());
        return out;
    }

    test::SignedInClients clients_;
    test::TestUser annUser_;
    test::TestUser bobUser_;
    test::TestUser catUser_;
    matrix::Client* ann_ = nullptr;
    matrix::Client* bob_ = nullptr;
    matrix::Client* cat_ = nullptr;
    MatrixSocialService annSocial_{[this] { return ann_; }};
    MatrixSocialService bobSocial_{[this] { return bob_; }};
    MatrixSocialService catSocial_{[this] { return cat_; }};
};

TEST_F(FeedPassSynapse, EachAccountsPassGivesThePostsCommentsEmotionsAndItsOwnActivity)
{
    const QString wallId = wall(ann_, {bob_, cat_});
    const QString first = post(ann_, wallId, "first");
    const QString second = post(ann_, wallId, "second");
    const QString bobsComment = comment(bob_, wallId, first, "nice one");
    react(bob_, wallId, first, "❤️");
    react(cat_, wallId, first, "👍");
    react(cat_, wallId, bobsComment, "😂", first);
    // A member may not post in the wall: a message carrying a post, and a post type the server refuses.
    const QString forged = send(bob_, wallId, u"app.social.comment"_s,
        {{"msgtype", "m.text"}, {"body", "forged"}, {"im.vanu.post", {{"content", "forged"}}}});
    EXPECT_THROW(post(bob_, wallId, "refused"), std::exception);
    syncAll();

    const MatrixSocialTimelineData annFeed = runTask(annSocial_.syncTimeline());
    EXPECT_EQ(postIds(annFeed), (QStringList{second, first}));
    EXPECT_FALSE(find(annFeed, forged));
    const PostDto* annFirst = find(annFeed, first);
    ASSERT_TRUE(annFirst);
    EXPECT_EQ(annFirst->likesCount, 2);
    EXPECT_EQ(annFirst->commentsCount, 1);
    EXPECT_FALSE(annFirst->isLiked);
    EXPECT_EQ(annFirst->content, u"first"_s);
    ASSERT_EQ(annFeed.commentsByPost.value(first).size(), 1u);
    EXPECT_EQ(annFeed.commentsByPost.value(first).front().id, bobsComment);
    EXPECT_EQ(annFeed.commentsByPost.value(first).front().content, u"nice one"_s);
    EXPECT_FALSE(annFeed.commentsByPost.contains(second));
    // Ann hears of the emotions and the comment on her post, not of Cat's emotion on Bob's comment.
    EXPECT_EQ(notifications(annFeed), (QStringList{u"comment:"_s + bobUser_.userId + u':' + first,
        u"reaction:"_s + bobUser_.userId + u':' + first, u"reaction:"_s + catUser_.userId + u':' + first}));
    EXPECT_EQ(annSocial_.getPostReactors(first),
        (QMap<QString, QString>{{bobUser_.userId, u"❤️"_s}, {catUser_.userId, u"👍"_s}}));

    // Bob sees his own emotion and hears of Cat's emotion on his comment only.
    const MatrixSocialTimelineData bobFeed = runTask(bobSocial_.syncTimeline());
    const PostDto* bobFirst = find(bobFeed, first);
    ASSERT_TRUE(bobFirst);
    EXPECT_TRUE(bobFirst->isLiked);
    EXPECT_EQ(bobFirst->userReaction, std::optional<QString>(u"LOVE"_s));
    EXPECT_EQ(notifications(bobFeed), QStringList{u"comment_reaction:"_s + catUser_.userId + u':' + first});

    // Ann deletes her second post and Bob edits his comment: the next pass follows.
    runTask(matrix::redactEvent(ann_->api(), wallId, second, matrix::Client::newTransactionId(), u"deleted"_s));
    send(bob_, wallId, u"app.social.comment"_s,
        {{"msgtype", "m.text"}, {"body", "* better"},
            {"m.new_content", {{"msgtype", "m.text"}, {"body", "better"},
                {"im.vanu.comment", {{"post_id", first.toStdString()}, {"content", "better"}}}}},
            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", bobsComment.toStdString()}}}});
    syncAll();
    const MatrixSocialTimelineData later = runTask(annSocial_.syncTimeline());
    EXPECT_EQ(postIds(later), QStringList{first});
    ASSERT_EQ(later.commentsByPost.value(first).size(), 1u);
    EXPECT_EQ(later.commentsByPost.value(first).front().content, u"better"_s);
}

// A chat carries nothing of the social network, yet every pass reads its window (its senders and what they
// did count): a pass takes what the last one kept of it, with the new message, and a fresh service of the same
// account reads the same from the store.
TEST_F(FeedPassSynapse, AChatsWindowIsTakenAgainByTheNextPassAndFromTheStoreByAFreshService)
{
    const QString wallId = wall(ann_, {bob_});
    const QString first = post(ann_, wallId, "first");
    react(bob_, wallId, first, "❤️");
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PrivateChat;
    options.invite = {bobUser_.userId};
    const QString chatId = runTask(matrix::createRoom(ann_->api(), std::move(options)));
    runTask(bob_->joinRoom(chatId));
    for (const char* text : {"hello", "how are you", "see you"})
        send(bob_, chatId, u"m.room.message"_s, {{"msgtype", "m.text"}, {"body", text}});
    syncAll();

    const MatrixSocialTimelineData firstPass = runTask(annSocial_.syncTimeline());
    EXPECT_EQ(postIds(firstPass), QStringList{first});
    const std::size_t keptFirst = annSocial_.keptFeedEventCount();
    const std::size_t chatSaved = annSocial_.savedFeedEventCount(chatId).value_or(0);
    EXPECT_GE(chatSaved, 3u);

    send(bob_, chatId, u"m.room.message"_s, {{"msgtype", "m.text"}, {"body", "one more"}});
    syncAll();
    const MatrixSocialTimelineData secondPass = runTask(annSocial_.syncTimeline());
    EXPECT_EQ(annSocial_.keptFeedEventCount(), keptFirst + 1);
    EXPECT_EQ(annSocial_.savedFeedEventCount(chatId), std::optional<std::size_t>(chatSaved + 1));
    EXPECT_EQ(postIds(secondPass), QStringList{first});
    EXPECT_EQ(notifications(secondPass), notifications(firstPass));

    // Nothing new: the kept windows stand as they are.
    const MatrixSocialTimelineData thirdPass = runTask(annSocial_.syncTimeline());
    EXPECT_EQ(annSocial_.keptFeedEventCount(), keptFirst + 1);
    EXPECT_EQ(postIds(thirdPass), QStringList{first});
    EXPECT_EQ(notifications(thirdPass), notifications(secondPass));
    const PostDto* kept = find(thirdPass, first);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->likesCount, 1);

    MatrixSocialService fresh{[this] { return ann_; }};
    const MatrixSocialTimelineData freshPass = runTask(fresh.syncTimeline());
    EXPECT_EQ(fresh.keptFeedEventCount(), keptFirst + 1);
    EXPECT_EQ(postIds(freshPass), QStringList{first});
    EXPECT_EQ(notifications(freshPass), notifications(thirdPass));
    const PostDto* read = find(freshPass, first);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->likesCount, 1);
}

// Cat is a social administrator; Bob is not, and tries to pass for Cat or for Ann's hand.
TEST_F(FeedPassSynapse, WhatAMemberForgesChangesNothingAndTheAdministratorsSettingsCount)
{
    MatrixSocialService::configure({QString(), {catUser_.userId}});
    const std::shared_ptr<void> unconfigure(nullptr, [](void*) { MatrixSocialService::configure({}); });
    MatrixSocialService annSocial{[this] { return ann_; }};
    const QString wallId = wall(ann_, {bob_, cat_});
    const QString keptAgainstBob = post(ann_, wallId, "one");
    const QString takenDownByCat = post(ann_, wallId, "two");
    const QString keptAgainstActor = post(ann_, wallId, "three");
    const QString edited = post(ann_, wallId, "four");

    // Rooms of Bob's and Cat's own, where each may set any state.
    const auto room = [this](matrix::Client* owner) {
        matrix::CreateRoomOptions options;
        options.preset = matrix::RoomPreset::PublicChat;
        const QString id = runTask(matrix::createRoom(owner->api(), std::move(options)));
        runTask(ann_->joinRoom(id));
        return id;
    };
    const QString bobsRoom = room(bob_);
    const QString catsRoom = room(cat_);
    const auto config = [](const QString& postId) {
        return nlohmann::ordered_json{{"takedown_ids", {postId.toStdString()}}};
    };
    runTask(matrix::putStateEvent(bob_->api(), bobsRoom, u"app.social.admin.config"_s, QString(), config(keptAgainstBob)));
    runTask(matrix::putStateEvent(cat_->api(), catsRoom, u"app.social.admin.config"_s, QString(), config(takenDownByCat)));
    // An administrator's action sent by Bob.
    send(bob_, bobsRoom, u"app.social.admin.action"_s,
        {{"action", "takedown"}, {"target_id", keptAgainstActor.toStdString()}, {"actor_id", catUser_.userId.toStdString()}});
    // A report in Cat's name, already resolved.
    send(bob_, bobsRoom, u"im.vanu.moderation.report"_s,
        {{"im.vanu.moderation.report", {{"id", "report-1"}, {"reporter_id", catUser_.userId.toStdString()},
            {"status", "RESOLVED"}, {"post_id", edited.toStdString()}, {"reason", "spam"}}}});
    // A like of Ann's profile in Cat's name, and Cat's own.
    send(bob_, wallId, u"app.social.comment"_s,
        {{"app.social.profile.like", {{"target_user_id", annUser_.userId.toStdString()},
            {"actor_id", catUser_.userId.toStdString()}}}});
    send(cat_, wallId, u"app.social.comment"_s,
        {{"app.social.profile.like", {{"target_user_id", annUser_.userId.toStdString()}}}});
    // An edit of Ann's post.
    send(bob_, wallId, u"app.social.comment"_s,
        {{"msgtype", "m.text"}, {"body", "* forged"},
            {"m.new_content", {{"msgtype", "m.text"}, {"body", "forged"}, {"im.vanu.post", {{"content", "forged"}}}}},
            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", edited.toStdString()}}}});
    syncAll();

    // A takedown read in one room hides what the rooms read after it hold, and the rest from the next pass on.
    runTask(annSocial.syncTimeline());
    const MatrixSocialTimelineData feed = runTask(annSocial.syncTimeline());
    EXPECT_EQ(postIds(feed), (QStringList{edited, keptAgainstActor, keptAgainstBob}));
    EXPECT_TRUE(annSocial.governance().takenDownIds().contains(takenDownByCat));
    EXPECT_FALSE(annSocial.governance().takenDownIds().contains(keptAgainstBob));
    EXPECT_FALSE(annSocial.governance().takenDownIds().contains(keptAgainstActor));
    const PostDto* four = find(feed, edited);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->content, u"four"_s);
    EXPECT_FALSE(four->isEdited);
    const auto report = annSocial.governance().moderationReport(u"report-1"_s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->value("reporter_id", ""), bobUser_.userId.toStdString());
    EXPECT_EQ(report->value("status", ""), "PENDING");
    EXPECT_EQ(notifications(feed), (QStringList{u"profile_like:"_s + catUser_.userId + u":profile_like:"_s + catUser_.userId}));
}

TEST_F(FeedPassSynapse, TheOwnStoredPostsAndTheLiveStoriesJoinWhatTheWallsHold)
{
    const QString wallId = wall(ann_, {bob_});
    const QString inRoom = post(ann_, wallId, "sent and stored");
    // Bob's story room: one live story and one past its expiry.
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.initialState.push_back({u"app.social.partition"_s, QString(),
        {{"partition", "story"}, {"owner", bobUser_.userId.toStdString()}}});
    const QString storyRoom = runTask(matrix::createRoom(bob_->api(), std::move(options)));
    runTask(ann_->joinRoom(storyRoom));
    const auto story = [&](json extra) {
        json nested = {{"url", "mxc://localhost/story"}, {"caption", "today"}};
        nested.update(extra);
        return send(bob_, storyRoom, u"app.social.story"_s, {{"msgtype", "m.text"}, {"body", "story"}, {"im.vanu.story", nested}});
    };
    const QString live = story(json::object());
    story({{"expires_at", QDateTime::currentMSecsSinceEpoch() - 1000}});
    syncAll();

    // Ann's own posts kept in account data: one only there, one the copy of the room's post.
    const MicroDateTime now = MicroDateTime::nowLocal();
    PostDto onlyStored;
    onlyStored.id = u"post_1_stored"_s;
    onlyStored.content = u"only mine"_s;
    onlyStored.visibility = PostVisibility::ONLY_ME;
    onlyStored.author.id = onlyStored.author.matrixId = annUser_.userId;
    onlyStored.createdAt = now + std::chrono::minutes(-10);
    PostDto copy = onlyStored;
    copy.id = u"post_2_copy"_s;
    copy.content = u"sent and stored"_s;
    copy.createdAt = now;
    runTask(annSocial_.savePersonalPostToAccountData(onlyStored));
    runTask(annSocial_.savePersonalPostToAccountData(copy));

    const MatrixSocialTimelineData feed = runTask(annSocial_.syncTimeline());
    EXPECT_EQ(postIds(feed), (QStringList{inRoom, onlyStored.id}));
    ASSERT_EQ(feed.stories.size(), 1u);
    EXPECT_EQ(feed.stories[0].id, live);
    EXPECT_EQ(feed.stories[0].authorId, bobUser_.userId);
    EXPECT_EQ(feed.stories[0].caption, std::optional<QString>(u"today"_s));
}

TEST_F(FeedPassSynapse, NobodySignedInGivesTheEmptyFeed)
{
    MatrixSocialService nobody{[] { return static_cast<matrix::Client*>(nullptr); }};
    const MatrixSocialTimelineData feed = runTask(nobody.syncTimeline(true));
    EXPECT_TRUE(feed.posts.empty());
    EXPECT_TRUE(feed.stories.empty());
    EXPECT_TRUE(feed.commentsByPost.isEmpty());
    EXPECT_TRUE(feed.notifications.empty());
}

TEST_F(FeedPassSynapse, AWallBroughtInBeforeItIsShownIsReadWholeByTheNextPass)
{
    // Bob's wall holds more posts than the sync that follows a join brings.
    const QString wallId = wall(bob_, {});
    QStringList posts;
    for (int i = 0; i < 40; ++i)
        posts.prepend(post(bob_, wallId, "post " + std::to_string(i)));
    syncAll();

    // Joined by hand, Cat's pass reads only what the join's sync brought.
    runTask(cat_->joinRoom(wallId));
    runTask(cat_->oneShotSync(30s));
    const qsizetype joinedOnly = runTask(catSocial_.syncTimeline()).posts.size();
    EXPECT_LT(joinedOnly, posts.size());

    // Brought in through the wall's alias while Ann's client syncs, with its history paged back once the join
    // has come down.
    ann_->startSync();
    runTask(annSocial_.ensureUserPublicWallSynced(bobUser_.userId));
    runTask(ann_->stopSync());
    ASSERT_TRUE(ann_->room(wallId));
    EXPECT_EQ(ann_->room(wallId)->membership(), matrix::Membership::Join);
    EXPECT_GE(annSocial_.feedWindowOf(wallId), static_cast<int>(posts.size()));
    EXPECT_EQ(postIds(runTask(annSocial_.syncTimeline())), posts);
    // What paging loaded is remembered for the account only.
    annSocial_.resetForNewAccount();
    EXPECT_EQ(annSocial_.feedWindowOf(wallId), MatrixSocialService::kFeedWindowEvents);

    // Nothing for the own id or an empty one.
    EXPECT_NO_THROW(runTask(annSocial_.ensureUserPublicWallSynced(annUser_.userId)));
    EXPECT_NO_THROW(runTask(annSocial_.ensureUserPublicWallSynced(u"  "_s)));
}

TEST_F(FeedPassSynapse, TheCompanyFeedAndTheProfileNameTheWallsOfAUserWithoutAnAlias)
{
    // Bob's walls have no alias: the company feed's profile state names one, a post Bob copied there the other.
    const auto aliasless = [this](const char* partition) {
        matrix::CreateRoomOptions options;
        options.preset = matrix::RoomPreset::PublicChat;
        options.initialState.push_back({u"app.social.partition"_s, QString(),
            {{"partition", partition}, {"owner", bobUser_.userId.toStdString()}}});
        options.initialState.push_back(
            {u"m.room.history_visibility"_s, QString(), {{"history_visibility", "world_readable"}}});
        return runTask(matrix::createRoom(bob_->api(), std::move(options)));
    };
    const QString namedByProfile = aliasless("public");
    const QString namedByPost = aliasless("public");
    matrix::CreateRoomOptions feedOptions;
    feedOptions.preset = matrix::RoomPreset::PublicChat;
    const QString feedId = runTask(matrix::createRoom(bob_->api(), std::move(feedOptions)));
    runTask(matrix::putStateEvent(bob_->api(), feedId, u"app.social.profile"_s, bobUser_.userId,
        nlohmann::ordered_json{{"public_room_id", namedByProfile.toStdString()}}));
    send(bob_, feedId, u"app.social.post"_s,
        {{"msgtype", "m.text"}, {"body", "copy"},
            {"im.vanu.post", {{"content", "copy"}, {"origin_room_id", namedByPost.toStdString()}}}});
    const QString older = post(bob_, namedByProfile, "on the wall");
    runTask(ann_->joinRoom(feedId));
    runTask(ann_->oneShotSync(30s));

    MatrixSocialService::configure({feedId, {}});
    const std::shared_ptr<void> unconfigure(nullptr, [](void*) { MatrixSocialService::configure({}); });
    MatrixSocialService annSocial{[this] { return ann_; }};
    ann_->startSync();
    runTask(annSocial.ensureUserPublicWallSynced(bobUser_.userId));
    runTask(ann_->stopSync());
    for (const QString& id : {namedByProfile, namedByPost}) {
        ASSERT_TRUE(ann_->room(id)) << id.toStdString();
        EXPECT_EQ(ann_->room(id)->membership(), matrix::Membership::Join);
    }
    EXPECT_TRUE(find(runTask(annSocial.syncTimeline()), older));
}

TEST_F(FeedPassSynapse, TheProfileAndASharedGroupNameRoomsWhosePagedHistoryTheNextPassReads)
{
    // Ann's group chats come from her room service.
    MatrixService annMatrix{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl annRooms{annMatrix};
    annRooms.setClientSource([this] { return ann_; });
    annSocial_.attachRoomService(&annRooms);

    // Bob's wall has no alias; only his profile, kept in a group chat he shares with Ann, names it. Both rooms
    // hold more posts than the sync that follows a join brings.
    matrix::CreateRoomOptions wallOptions;
    wallOptions.preset = matrix::RoomPreset::PublicChat;
    wallOptions.initialState.push_back({u"app.social.partition"_s, QString(),
        {{"partition", "public"}, {"owner", bobUser_.userId.toStdString()}}});
    wallOptions.initialState.push_back(
        {u"m.room.history_visibility"_s, QString(), {{"history_visibility", "world_readable"}}});
    const QString wallId = runTask(matrix::createRoom(bob_->api(), std::move(wallOptions)));
    matrix::CreateRoomOptions groupOptions;
    groupOptions.name = u"Nhóm dự án"_s;
    groupOptions.invite = {annUser_.userId};
    const QString groupId = runTask(matrix::createRoom(bob_->api(), std::move(groupOptions)));
    runTask(matrix::putStateEvent(bob_->api(), groupId, u"app.social.profile"_s, bobUser_.userId,
        nlohmann::ordered_json{{"public_room_id", wallId.toStdString()}}));
    QStringList wallPosts;
    QStringList groupPosts;
    for (int i = 0; i < 40; ++i) {
        wallPosts.append(post(bob_, wallId, "wall " + std::to_string(i)));
        groupPosts.append(post(bob_, groupId, "group " + std::to_string(i)));
    }
    // A chat message last, so that the room list has its line without paging the group's history itself.
    send(bob_, groupId, u"m.room.message"_s, {{"msgtype", "m.text"}, {"body", "Chào Ann"}});
    runTask(ann_->joinRoom(groupId));
    runTask(ann_->oneShotSync(30s));
    const auto missing = [](const MatrixSocialTimelineData& feed, const QStringList& ids) {
        QStringList absent;
        for (const QString& id : ids) {
            if (!find(feed, id))
                absent.append(id);
        }
        return absent;
    };
    // Joined by hand, the group gives only what the join's sync brought, the wall nothing.
    const MatrixSocialTimelineData before = runTask(annSocial_.syncTimeline());
    EXPECT_FALSE(missing(before, groupPosts).isEmpty());
    EXPECT_EQ(missing(before, wallPosts), wallPosts);

    ann_->startSync();
    runTask(annSocial_.ensureUserPublicWallSynced(bobUser_.userId));
    runTask(ann_->stopSync());
    ASSERT_TRUE(ann_->room(wallId));
    EXPECT_EQ(ann_->room(wallId)->membership(), matrix::Membership::Join);
    const MatrixSocialTimelineData after = runTask(annSocial_.syncTimeline());
    EXPECT_EQ(missing(after, wallPosts), QStringList());
    EXPECT_EQ(missing(after, groupPosts), QStringList());
}

TEST_F(FeedPassSynapse, ARoomsHistoryIsPagedUntilNoMoreComes)
{
    const QString wallId = wall(bob_, {ann_});
    for (int i = 0; i < 12; ++i)
        post(bob_, wallId, "post " + std::to_string(i));
    // A later join: the sync brings only the newest events.
    runTask(cat_->joinRoom(wallId));
    runTask(cat_->oneShotSync(30s));

    // Pages of five: the loop ends once the start of the room is reached, with everything stored.
    runTask(catSocial_.ensureRoomHistoryLoaded(wallId, 50, 5));
    auto opening = cat_->openTimeline(wallId, {}, 600);
    const std::unique_ptr<matrix::Timeline> timeline = runTask(std::move(opening));
    timeline->cancelSubscriptions();
    const auto created = std::find_if(timeline->events().begin(), timeline->events().end(),
        [](const matrix::Event& e) { return e.type() == u"m.room.create"_s; });
    EXPECT_NE(created, timeline->events().end());
    // A room the client does not hold, and an empty id, change nothing.
    EXPECT_NO_THROW(runTask(catSocial_.ensureRoomHistoryLoaded(u"!unknown:localhost"_s)));
    EXPECT_NO_THROW(runTask(catSocial_.ensureRoomHistoryLoaded(QString())));
}

// The rooms whose history the client asks the server for; while `fail` is set, those requests go to the fault
// server, which answers 500.
class HistoryRequests final : public platform::http::HttpInterceptor
{
public:
    explicit HistoryRequests(test::FaultServer& server) : server_(server) {}
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = QUrl::fromPercentEncoding(request.url.path(QUrl::FullyEncoded).toUtf8());
        if (request.method == "GET" && path.endsWith(u"/messages"_s)) {
            const QStringList parts = path.split(u'/');
            const auto rooms = parts.indexOf(u"rooms"_s);
            if (rooms >= 0 && rooms + 1 < parts.size())
                asked.insert(parts[rooms + 1]);
            if (fail)
                request.url = server_.url(u"/messages"_s);
        }
        co_return platform::http::HttpDecision::proceed();
    }
    std::set<QString> asked;
    bool fail = false;

private:
    test::FaultServer& server_;
};

// Ann alone, with eight social rooms of her own, each holding more than a sync brings, and a clock the test
// moves.
class FeedPagingSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        faults_.on("/messages", test::FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"boom"})",
            "application/json"));
        annUser_ = runTask(test::registerUser(u"fpp-ann"_s));
        ann_ = clients_.open(&annUser_, history_);
        for (int i = 0; i < 8; ++i) {
            matrix::CreateRoomOptions options;
            options.preset = matrix::RoomPreset::PrivateChat;
            options.initialState.push_back({u"app.social.partition"_s, QString(),
                {{"partition", "public"}, {"owner", annUser_.userId.toStdString()}}});
            const QString roomId = runTask(matrix::createRoom(ann_->api(), std::move(options)));
            rooms_.insert(roomId);
            // More than the first sync brings of a room, so paging has something to ask the server for.
            for (int n = 0; n < 5; ++n) {
                runTask(matrix::sendEvent(ann_->api(), roomId, u"m.room.message"_s, matrix::Client::newTransactionId(),
                    nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "chat"}}));
            }
        }
        post_ = runTask(matrix::sendEvent(ann_->api(), *rooms_.begin(), u"app.social.post"_s,
            matrix::Client::newTransactionId(),
            nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "hi"}, {"im.vanu.post", {{"content", "hi"}}}}));
        runTask(ann_->oneShotSync(30s));
    }

    // The rooms whose history one pass asked for.
    std::set<QString> pagedBy(bool isUserRefresh, std::chrono::seconds later)
    {
        now_ = now_ + later;
        history_->asked.clear();
        const MatrixSocialTimelineData feed = runTask(social_.syncTimeline(isUserRefresh));
        lastPosts_ = feed.posts.size();
        std::set<QString> paged;
        for (const QString& id : history_->asked) {
            if (rooms_.count(id))
                paged.insert(id);
        }
        return paged;
    }

    static std::set<QString> joined(const std::set<QString>& a, const std::set<QString>& b)
    {
        std::set<QString> out = a;
        out.insert(b.begin(), b.end());
        return out;
    }

    test::FaultServer faults_;
    std::shared_ptr<HistoryRequests> history_ = std::make_shared<HistoryRequests>(faults_);
    test::SignedInClients clients_;
    test::TestUser annUser_;
    matrix::Client* ann_ = nullptr;
    std::set<QString> rooms_;
    QString post_;
    std::size_t lastPosts_ = 0;
    MicroDateTime now_ = MicroDateTime::fromMicrosecondsSinceEpoch(1'800'000'000'000'000);
    MatrixSocialService social_{[this] { return ann_; }, [this] { return now_; }};
};

TEST_F(FeedPagingSynapse, OnlyAUserRefreshPagesAtMostSixSocialRoomsEachOnceAMinute)
{
    EXPECT_TRUE(pagedBy(false, 0s).empty());

    // The history requests fail: the rooms are read with what the client holds.
    history_->fail = true;
    const std::set<QString> first = pagedBy(true, 0s);
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(lastPosts_, 1u);
    history_->fail = false;
    // Thirty seconds on, the six wait; the two left are paged.
    const std::set<QString> second = pagedBy(true, 30s);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(joined(first, second), rooms_);
    // A minute after the first six were asked, they are the six paged again.
    EXPECT_EQ(pagedBy(true, 31s), first);
}

} // namespace
} // namespace zv
