// The feed state holder against the local homeserver, each account signed in through its own Matrix service
// with the real keyring holding its session and its cache key: posts, stories and comments one account writes and
// another reads, the sealed caches a restart shows (and what they never hold in the clear), emotions, votes and
// answers as the server keeps them, the rights checked before a request, story replies, and account switches
// while a pass runs.
#include "core/media/cache/media_cache_disk.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/social/state/feed_cache_store.h"
#include "features/social/state/feed_direct_messages.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/state/feed_preferences.h"
#include "host/services/settings_preferences.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/support/homeserver.h"
#include "tests/support/plaintext_scan.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;
using test::waitUntil;

// One account's feed: its Matrix service, its social service, and holders over one cache folder and one
// preferences file (a second holder is the next run of the application).
struct Account
{
    MatrixService* matrix = nullptr;
    std::unique_ptr<MatrixSocialService> social;
    std::unique_ptr<MatrixRoomServiceImpl> rooms;
    QString userId() const { return matrix->currentClient()->userId(); }
};

class FeedHolderSynapse : public test::MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = test::homeserverUrl().toString();
        preferences_ = std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
        caches_ = std::make_shared<SealedFeedCacheStore>(folder_.filePath(u"feed"_s));
    }

    void TearDown() override
    {
        holders_.clear();
        accounts_.clear();
        MatrixSessionFixture::TearDown();
    }

    Account& signIn(const char* prefix)
    {
        const test::TestUser user = runTask(test::registerUser(QString::fromLatin1(prefix)));
        users_.push_back(user);
        auto account = std::make_unique<Account>();
        account->matrix = &startSignedIn(user);
        MatrixService* matrix = account->matrix;
        account->social = std::make_unique<MatrixSocialService>([matrix] { return matrix->currentClient(); });
        account->rooms = std::make_unique<MatrixRoomServiceImpl>(*matrix);
        account->social->attachRoomService(account->rooms.get());
        accounts_.push_back(std::move(account));
        return *accounts_.back();
    }

    FeedNotifier& holder(Account& account, std::shared_ptr<RoomServiceClock> clock = nullptr)
    {
        FeedNotifierDependencies dependencies;
        dependencies.matrix = account.matrix;
        dependencies.social = account.social.get();
        dependencies.caches = caches_;
        dependencies.preferences = preferences_;
        dependencies.clock = std::move(clock);
        MatrixRoomServiceImpl* rooms = account.rooms.get();
        dependencies.directMessages = std::make_shared<RoomServiceDirectMessages>([rooms] { return rooms; });
        holders_.push_back(std::make_unique<FeedNotifier>(std::move(dependencies)));
        FeedNotifier& feed = *holders_.back();
        EXPECT_TRUE(waitUntil([&] { return feed.isCacheApplied() && !feed.isSyncing() && feed.finishedPasses() > 0; }, 60s));
        return feed;
    }

    static std::optional<PostDto> post(const FeedNotifier& feed, const QString& content)
    {
        for (const PostDto& post : feed.state().posts) {
            if (post.content == content)
                return post;
        }
        return std::nullopt;
    }

    // The keys of the user's live emotions on the target as the server keeps them.
    static QStringList liveEmotions(Account& reader, const QString& roomId, const QString& userId, const QString& target)
    {
        matrix::MessagesQuery query;
        query.limit = 100;
        query.filter = {{"types", {"m.reaction"}}};
        const auto page = runTask(matrix::getMessages(reader.matrix->client().api(), roomId, query));
        QStringList keys;
        for (const json& event : page.chunk) {
            if (event.value("sender", "") != userId.toStdString())
                continue;
            if (!event.value("unsigned", json::object()).value("redacted_because", json()).is_null())
                continue;
            const json relation = event["content"].value("m.relates_to", json::object());
            if (relation.value("event_id", "") == target.toStdString())
                keys.append(QString::fromStdString(relation.value("key", "")));
        }
        keys.sort();
        return keys;
    }

    // Whether the user's own live emotions on the target in the client's loaded timeline number `count`: a tap
    // that changes an emotion takes back what the timeline holds.
    static bool clientHolds(Account& account, const QString& roomId, const QString& target, int count)
    {
        return waitUntil([&] {
            const QString me = account.userId();
            const auto timeline = runTask(account.matrix->client().openTimeline(roomId, {}, 150));
            int own = 0;
            for (const matrix::Event& event : timeline->events()) {
                own += event.type() == u"m.reaction"_s && event.sender() == me && !event.isRedacted()
                    && event.id().startsWith(u'$') && event.content().value("m.relates_to", json::object()).value("event_id", "")
                        == target.toStdString();
            }
            return own == count;
        }, 30s);
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_;
    std::shared_ptr<SealedFeedCacheStore> caches_;
    std::vector<test::TestUser> users_;
    std::vector<std::unique_ptr<Account>> accounts_;
    std::vector<std::unique_ptr<FeedNotifier>> holders_;
};

TEST_F(FeedHolderSynapse, WhatTheAuthorWritesReachesTheViewerAndARestartShowsItFromSealedCaches)
{
    Account& ann = signIn("fh-ann");
    Account& bob = signIn("fh-bob");
    FeedNotifier& annFeed = holder(ann);

    const QString publicText = u"Chào cả nhà #team #Team #team"_s;
    const QString friendsText = u"Chỉ bạn bè mới đọc được dòng này"_s;
    const QString caption = u"Tin riêng của Ann"_s;
    const QString commentText = u"Bình luận trên tường bạn bè"_s;
    runTask(annFeed.createPost(u"  "_s + publicText + u"  "_s, true), 60s);
    const std::optional<PostDto> shown = post(annFeed, publicText);
    ASSERT_TRUE(shown);
    EXPECT_EQ(annFeed.state().posts.first().id, shown->id);
    EXPECT_TRUE(shown->id.startsWith(u'$'));
    EXPECT_EQ(shown->hashtags, (QStringList{u"#team"_s, u"#Team"_s}));
    runTask(annFeed.createPost(friendsText, false, {.visibility = u"FRIENDS"_s}), 60s);
    const std::optional<PostDto> friendsPost = post(annFeed, friendsText);
    ASSERT_TRUE(friendsPost);
    EXPECT_EQ(friendsPost->visibility, PostVisibility::CLOSE_FRIENDS);
    runTask(annFeed.createStory(caption, u"gradient:3"_s), 60s);
    ASSERT_FALSE(annFeed.state().stories.isEmpty());
    EXPECT_EQ(annFeed.state().stories.first().caption, caption);
    EXPECT_TRUE(annFeed.state().stories.first().isMe);
    runTask(ann.social->addComment(friendsPost->id, std::nullopt, friendsPost->roomId, commentText), 60s);
    EXPECT_TRUE(waitUntil([&] {
        runTask(annFeed.refresh(), 60s);
        return annFeed.state().commentsByPost.value(friendsPost->id).size() == 1;
    }, 60s));
    EXPECT_FALSE(annFeed.state().isLoading);

    // Bob follows Ann and sees her public post after a refresh.
    FeedNotifier& bobFeed = holder(bob);
    EXPECT_TRUE(runTask(bob.social->followUser(ann.userId()), 60s));
    EXPECT_TRUE(waitUntil([&] {
        runTask(bobFeed.refresh(), 60s);
        return post(bobFeed, publicText).has_value();
    }, 60s));
    EXPECT_EQ(post(bobFeed, publicText)->author.matrixId, ann.userId());
    EXPECT_FALSE(post(bobFeed, friendsText));

    // Nothing of the friends wall lies in the clear in the caches or the preferences.
    std::vector<test::Needle> needles;
    for (const QString& text : {friendsText, caption, commentText}) {
        for (test::Needle& needle : test::textNeedles(text))
            needles.push_back(std::move(needle));
    }
    QStringList scanned;
    const auto found = test::findPlaintext({folder_.path()}, needles, &scanned);
    for (const test::PlaintextFinding& finding : found)
        ADD_FAILURE() << finding.file.toStdString() << ": " << finding.label.toStdString();
    EXPECT_GE(scanned.size(), 4) << "the three caches and the preferences";

    // The next run shows the cached feed as soon as the caches are read, before any pass.
    holders_.clear();
    FeedNotifierDependencies dependencies;
    dependencies.matrix = ann.matrix;
    dependencies.social = ann.social.get();
    dependencies.caches = caches_;
    dependencies.preferences = preferences_;
    FeedNotifier restarted(std::move(dependencies));
    std::optional<FeedState> cached;
    quint64 passesBeforeCache = 0;
    const auto takeCached = [&] {
        if (!cached && restarted.isCacheApplied()) {
            cached = restarted.state();
            passesBeforeCache = restarted.finishedPasses();
        }
    };
    // Small caches may be read before the constructor returns.
    takeCached();
    QObject::connect(&restarted, &platform::state::StateHolderBase::changed, takeCached);
    ASSERT_TRUE(waitUntil([&] { return cached.has_value(); }, 30s));
    EXPECT_EQ(passesBeforeCache, 0u);
    QStringList texts;
    for (const PostDto& entry : cached->posts)
        texts.append(entry.content);
    EXPECT_TRUE(texts.contains(publicText));
    EXPECT_TRUE(texts.contains(friendsText));
    ASSERT_EQ(cached->stories.size(), 1);
    EXPECT_EQ(cached->stories.first().caption, caption);
    EXPECT_EQ(cached->commentsByPost.value(friendsPost->id).size(), 1);
}

TEST_F(FeedHolderSynapse, OnlyTheAuthorEditsAndALocalPostIsEditedWithoutTheServer)
{
    Account& ann = signIn("fh-edit");
    FeedNotifier& feed = holder(ann);
    runTask(feed.createPost(u"Bản nháp"_s, true), 60s);
    const PostDto published = feed.state().posts.first();
    runTask(feed.editPost(published.id, u"  Bản sửa #moi "_s, {}, {}, {}), 60s);
    // A pass that read the wall before the edit can end after it and show the post as it was for a moment; the
    // next pass reads the edit.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<PostDto> shown = post(feed, u"Bản sửa #moi"_s);
        return shown && shown->isEdited;
    }, 30s));
    const PostDto edited = *post(feed, u"Bản sửa #moi"_s);
    EXPECT_TRUE(edited.isEdited);
    EXPECT_EQ(edited.hashtags, QStringList{u"#moi"_s});

    runTask(feed.createPost(u"Chỉ mình tôi"_s, false), 60s);
    ASSERT_TRUE(waitUntil([&] { return post(feed, u"Chỉ mình tôi"_s).has_value(); }, 30s));
    const PostDto local = *post(feed, u"Chỉ mình tôi"_s);
    ASSERT_TRUE(local.id.startsWith(u"post_"_s));
    EXPECT_EQ(local.visibility, PostVisibility::ONLY_ME);
    EXPECT_FALSE(local.roomId.has_value());
    runTask(feed.editPost(local.id, u"Chỉ mình tôi, đã sửa"_s, {}, {}, {}), 60s);
    bool stored = false;
    for (const PostDto& own : ann.social->loadPersonalPostsFromAccountData())
        stored = stored || (own.id == local.id && own.content == u"Chỉ mình tôi, đã sửa"_s);
    EXPECT_TRUE(stored);

    // Someone else's post, or one the feed does not hold, is refused and the feed stays as it was.
    PostDto foreign = edited;
    foreign.id = u"$not-held"_s;
    EXPECT_THROW(runTask(feed.editPost(foreign.id, u"x"_s, {}, {}, {})), std::runtime_error);
    // Bob reads the edit from the server, and may not edit the post himself.
    Account& bob = signIn("fh-other");
    FeedNotifier& bobFeed = holder(bob);
    EXPECT_TRUE(runTask(bob.social->followUser(ann.userId()), 60s));
    EXPECT_TRUE(waitUntil([&] {
        runTask(bobFeed.refresh(), 60s);
        return post(bobFeed, u"Bản sửa #moi"_s).has_value();
    }, 60s));
    try {
        runTask(bobFeed.editPost(published.id, u"Bob sửa"_s, {}, {}, {}));
        ADD_FAILURE() << "another's post was edited";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::forbidden);
        EXPECT_EQ(error.message(), u"Bạn chỉ có thể chỉnh sửa bài viết của chính mình."_s);
    }
    EXPECT_TRUE(post(bobFeed, u"Bản sửa #moi"_s));
}

TEST_F(FeedHolderSynapse, LeavingTheCompanyFeedHoldsThroughPassesUntilTheUserJoinsAgain)
{
    Account& ann = signIn("fh-join");
    FeedNotifier& feed = holder(ann);
    runTask(feed.joinPublicCompanyFeed(), 60s);
    EXPECT_TRUE(feed.state().isPublicFeedJoined);
    EXPECT_TRUE(feed.state().isOptInDismissed);
    EXPECT_FALSE(feed.state().isLoading);

    runTask(feed.leavePublicCompanyFeed(), 60s);
    EXPECT_FALSE(feed.state().isPublicFeedJoined);
    // The own wall stays joined, which the service counts as taking part; the user's choice wins.
    runTask(feed.refresh(), 60s);
    EXPECT_FALSE(feed.state().isPublicFeedJoined);
    EXPECT_TRUE(feed.state().isOptInDismissed);

    runTask(feed.joinPublicCompanyFeed(), 60s);
    runTask(feed.refresh(), 60s);
    EXPECT_TRUE(feed.state().isPublicFeedJoined);
}

TEST_F(FeedHolderSynapse, AChangedEmotionLeavesOnlyTheCurrentOneAndTheSameAgainTakesItBack)
{
    Account& ann = signIn("fh-emo");
    FeedNotifier& feed = holder(ann);
    runTask(feed.createPost(u"Bài để thả cảm xúc"_s, true), 60s);
    const PostDto shown = feed.state().posts.first();
    ASSERT_TRUE(shown.roomId);
    const QString me = ann.userId();
    const auto liveOnServer = [&](const QStringList& keys) {
        return waitUntil([&] { return liveEmotions(ann, *shown.roomId, me, shown.id) == keys; }, 30s);
    };
    // Each tap once the previous one reached the client's timeline, as taps seconds apart do.
    const auto heldByClient = [&](int annotations) { return clientHolds(ann, *shown.roomId, shown.id, annotations); };

    runTask(feed.reactPost(shown.id, ReactionType::like));
    EXPECT_EQ(feed.state().posts.first().userReaction, u"LIKE"_s);
    EXPECT_EQ(feed.state().posts.first().likesCount, 1);
    EXPECT_TRUE(liveOnServer({u"👍"_s}));
    EXPECT_TRUE(heldByClient(1));

    runTask(feed.reactPost(shown.id, ReactionType::love));
    EXPECT_EQ(feed.state().posts.first().userReaction, u"LOVE"_s);
    EXPECT_EQ(feed.state().posts.first().likesCount, 1);
    EXPECT_TRUE(liveOnServer({u"❤️"_s}));
    EXPECT_TRUE(heldByClient(1));
    // The feed as the server now has it: the same emotion again takes it back.
    EXPECT_TRUE(waitUntil([&] {
        runTask(feed.refresh(), 60s);
        return feed.state().posts.first().userReaction == u"LOVE"_s;
    }, 30s));

    runTask(feed.reactPost(shown.id, ReactionType::love));
    EXPECT_FALSE(feed.state().posts.first().isLiked);
    EXPECT_EQ(feed.state().posts.first().likesCount, 0);
    EXPECT_TRUE(liveOnServer({}));
}

TEST_F(FeedHolderSynapse, ACommentsEmotionCountsByEmojiAndReachesTheServer)
{
    Account& ann = signIn("fh-cmt");
    FeedNotifier& feed = holder(ann);
    runTask(feed.createPost(u"Bài có bình luận"_s, true), 60s);
    const PostDto shown = feed.state().posts.first();
    runTask(ann.social->addComment(shown.id, std::nullopt, shown.roomId, u"Bình luận đầu"_s), 60s);
    EXPECT_TRUE(waitUntil([&] {
        runTask(feed.refresh(), 60s);
        return feed.state().commentsByPost.value(shown.id).size() == 1;
    }, 60s));
    const PostComment comment = feed.state().commentsByPost.value(shown.id).first();
    const QString me = ann.userId();
    const QString haha = reactiontype::emoji(ReactionType::haha);

    runTask(feed.reactComment(shown.id, comment.id, ReactionType::haha));
    const PostComment reacted = feed.state().commentsByPost.value(shown.id).first();
    EXPECT_EQ(reacted.userReaction, ReactionType::haha);
    EXPECT_EQ(reacted.likesCount, comment.likesCount + 1);
    EXPECT_EQ(reacted.reactions.value(haha), 1);
    EXPECT_EQ(reacted.reactionsByUsers.value(me), haha);
    EXPECT_TRUE(reacted.likedByUsers.contains(me));
    EXPECT_TRUE(waitUntil([&] { return liveEmotions(ann, *shown.roomId, me, comment.id) == QStringList{haha}; }, 30s));
    EXPECT_TRUE(clientHolds(ann, *shown.roomId, comment.id, 1));

    // The same emotion again takes it back in the feed and on the server. A tap acts on what the feed shows, and
    // a pass that read the room before the first tap can show the comment without it for a moment: tap again once
    // the feed shows the emotion.
    EXPECT_TRUE(waitUntil([&] {
        return feed.state().commentsByPost.value(shown.id).first().userReaction == ReactionType::haha;
    }, 30s));
    runTask(feed.reactComment(shown.id, comment.id, ReactionType::haha));
    // A pass that read the room before the take-back can end after it and show the old emotion once more; the
    // pass after the redaction's sync settles it.
    EXPECT_TRUE(waitUntil([&] {
        return !feed.state().commentsByPost.value(shown.id).first().userReaction.has_value();
    }, 30s));
    const PostComment withdrawn = feed.state().commentsByPost.value(shown.id).first();
    EXPECT_FALSE(withdrawn.userReaction.has_value());
    EXPECT_FALSE(withdrawn.reactions.contains(haha));
    EXPECT_FALSE(withdrawn.likedByUsers.contains(me));
    EXPECT_TRUE(waitUntil([&] { return liveEmotions(ann, *shown.roomId, me, comment.id).isEmpty(); }, 30s));
}

TEST_F(FeedHolderSynapse, VotesAndAnswersReachTheServerAndAnothersPostIsRefusedBeforeARequest)
{
    Account& ann = signIn("fh-poll");
    Account& bob = signIn("fh-voter");
    FeedNotifier& annFeed = holder(ann);
    SocialPollData poll;
    poll.question = u"Ăn trưa ở đâu?"_s;
    poll.options = {u"Phở"_s, u"Bún"_s, u"Cơm"_s};
    SocialEventData event;
    event.title = u"Tất niên"_s;
    event.dateIso = u"2026-12-31"_s;
    event.timeText = u"18:00"_s;
    runTask(annFeed.createPost(u"Bình chọn"_s, true, {.pollData = poll}), 60s);
    runTask(annFeed.createPost(u"Sự kiện"_s, true, {.eventData = event}), 60s);

    FeedNotifier& bobFeed = holder(bob);
    EXPECT_TRUE(runTask(bob.social->followUser(ann.userId()), 60s));
    ASSERT_TRUE(waitUntil([&] {
        runTask(bobFeed.refresh(), 60s);
        return post(bobFeed, u"Bình chọn"_s) && post(bobFeed, u"Sự kiện"_s);
    }, 60s));
    const PostDto pollPost = *post(bobFeed, u"Bình chọn"_s);
    const PostDto eventPost = *post(bobFeed, u"Sự kiện"_s);
    const QString bobId = bob.userId();

    runTask(bobFeed.votePoll(pollPost.id, 0), 60s);
    EXPECT_TRUE(waitUntil([&] { return liveEmotions(ann, *pollPost.roomId, bobId, pollPost.id) == QStringList{u"📊_opt_0"_s}; }, 30s));
    EXPECT_TRUE(clientHolds(bob, *pollPost.roomId, pollPost.id, 1));
    // The vote moves in the feed at once (a pass may bring the server's count before the vote reaches it).
    auto moving = bobFeed.votePoll(pollPost.id, 2);
    EXPECT_EQ(post(bobFeed, u"Bình chọn"_s)->pollData->votesByOption.value(2), QStringList{bobId});
    EXPECT_TRUE(post(bobFeed, u"Bình chọn"_s)->pollData->votesByOption.value(0).isEmpty());
    runTask(std::move(moving), 60s);
    EXPECT_TRUE(waitUntil([&] { return liveEmotions(ann, *pollPost.roomId, bobId, pollPost.id) == QStringList{u"📊_opt_2"_s}; }, 30s));

    auto answering = bobFeed.rsvpEvent(eventPost.id, u"going"_s);
    EXPECT_EQ(post(bobFeed, u"Sự kiện"_s)->eventData->goingUserIds, QStringList{bobId});
    runTask(std::move(answering), 60s);
    EXPECT_TRUE(waitUntil([&] {
        const QStringList keys = liveEmotions(ann, *eventPost.roomId, bobId, eventPost.id);
        return keys.size() == 1 && keys.first().startsWith(u"📅_rsvp_"_s);
    }, 30s));

    // Bob may not delete Ann's post: refused before anything is sent, and the feed keeps it.
    try {
        runTask(bobFeed.deletePost(pollPost.id));
        ADD_FAILURE() << "deleting another's post went through";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::forbidden);
        EXPECT_EQ(error.message(), u"Bạn chỉ có thể xóa bài viết do chính mình đăng."_s);
    }
    EXPECT_TRUE(post(bobFeed, u"Bình chọn"_s));
    EXPECT_TRUE(ann.matrix->client().room(*pollPost.roomId));
    const auto fetched = runTask(ann.matrix->client().getEventById(*pollPost.roomId, pollPost.id));
    ASSERT_TRUE(fetched);
    EXPECT_FALSE(fetched->isRedacted());
}

TEST_F(FeedHolderSynapse, AStoryReplyReachesTheAuthorsDirectChatWithAHeartOnTheStory)
{
    Account& ann = signIn("fh-story");
    Account& bob = signIn("fh-reply");
    FeedNotifier& annFeed = holder(ann);
    runTask(annFeed.createStory(u"Hoàng hôn"_s, u"gradient:1"_s), 60s);
    const StoryItem story = annFeed.state().stories.first();

    // Bob follows Ann: her story room is one of his.
    FeedNotifier& bobFeed = holder(bob);
    EXPECT_TRUE(runTask(bob.social->followUser(ann.userId()), 60s));
    EXPECT_TRUE(waitUntil([&] {
        runTask(bobFeed.refresh(), 60s);
        return !bobFeed.state().stories.isEmpty();
    }, 60s));
    EXPECT_EQ(bobFeed.state().stories.first().id, story.id);
    EXPECT_FALSE(bobFeed.state().stories.first().isMe);
    // A blank reply sends nothing.
    runTask(bobFeed.replyToStory(story, u"   "_s));
    runTask(bobFeed.replyToStory(story, u"  Đẹp quá!  "_s), 60s);

    const QString expected = u"📸 Đã phản hồi Tin 24h của bạn \"Hoàng hôn\":\nĐẹp quá!"_s;
    const QString dm = runTask(bob.rooms->creation().createDM(ann.userId()), 60s);
    // The direct chat is encrypted: its timeline on Bob's client reads the reply back.
    EXPECT_TRUE(waitUntil([&] {
        const auto timeline = runTask(bob.matrix->client().openTimeline(dm, {}, 50));
        int replies = 0;
        for (const matrix::Event& event : timeline->events())
            replies += event.type() == u"m.room.message"_s && event.content().value("body", "") == expected.toStdString();
        return replies == 1;
    }, 30s));
    std::shared_ptr<matrix::Room> room = runTask(ann.social->ensureMySocialRoom(u"story"_s, false), 60s);
    if (!room)
        room = runTask(ann.social->ensureMySocialRoom(u"public"_s, false), 60s);
    ASSERT_TRUE(room);
    const QString storyRoom = room->id();
    EXPECT_TRUE(waitUntil([&] { return liveEmotions(ann, storyRoom, bob.userId(), story.id) == QStringList{u"❤️"_s}; }, 30s));
}

// The caches an earlier run left, as the next run's first state shows them (before any pass).
class FeedCacheLoadSynapse : public FeedHolderSynapse
{
protected:
    void write(const QString& userId, const char* baseKey, const std::string& document)
    {
        const QByteArray bytes = QByteArray::fromStdString(document);
        runTask(caches_->write(userId, *FeedNotifier::keyFor(QString::fromLatin1(baseKey), userId), [bytes] { return bytes; }));
    }

    // The state the cache load applies.
    FeedState loaded(Account& account)
    {
        FeedNotifierDependencies dependencies;
        dependencies.matrix = account.matrix;
        dependencies.social = account.social.get();
        dependencies.caches = caches_;
        dependencies.preferences = preferences_;
        auto feed = std::make_unique<FeedNotifier>(std::move(dependencies));
        std::optional<FeedState> applied;
        const auto take = [&] {
            if (!applied && feed->isCacheApplied())
                applied = feed->state();
        };
        take();
        QObject::connect(feed.get(), &platform::state::StateHolderBase::changed, take);
        EXPECT_TRUE(waitUntil([&] { return applied.has_value(); }, 30s));
        EXPECT_TRUE(waitUntil([&] { return !feed->isSyncing(); }, 30s));
        return applied.value_or(FeedState{});
    }

    static std::string postJson(const char* id, const char* content, const char* extra = "")
    {
        return std::string(R"({"id":")") + id + R"(","content":")" + content
            + R"(","createdAt":"2025-01-01T08:00:00.000Z","author":{"id":"@x:srv","matrixId":"@x:srv","displayName":"Vanu Team"})"
            + extra + "}";
    }

    static std::string storyJson(const char* id, const MicroDateTime& createdAt)
    {
        return std::string(R"({"id":")") + id + R"(","authorId":"@x:srv","authorName":"X","createdAt":")"
            + createdAt.toIso8601String().toStdString() + R"(","isMe":false})";
    }
};

TEST_F(FeedCacheLoadSynapse, RestoresWhatReadsSkipsWhatDoesNotAndRewritesOldNames)
{
    Account& ann = signIn("fc-ann");
    const QString me = ann.userId();
    write(me, FeedPreferences::kPostsKey,
        "[" + postJson("$a", "Vanu Team chào mừng bạn đến Vanu Chat") + "," + postJson("$bad", "x", R"(,"likesCount":"3")")
            + "," + postJson("local_7", "dropped") + "," + postJson("post_1_x", "kept") + "]");
    write(me, FeedPreferences::kCommentsKey,
        R"({"$a":[{"id":"$c1","postId":"$a","authorId":"@x:srv","content":"ok"},{"id":"$c2","likesCount":"2"}],"$b":{"not":"a list"}})");
    const MicroDateTime now = MicroDateTime::nowLocal();
    write(me, FeedPreferences::kStoriesKey,
        "[" + storyJson("$s23", now + std::chrono::hours(-23)) + "," + storyJson("$s25", now + std::chrono::hours(-25)) + ","
            + storyJson("my_story", now) + "]");
    preferences_->setValue(*FeedNotifier::keyFor(QString::fromLatin1(FeedPreferences::kJoinedKey), me), true);
    preferences_->setValue(*FeedNotifier::keyFor(QString::fromLatin1(FeedPreferences::kReadNotificationsKey), me),
        QStringList{u"a"_s, u"b"_s});
    runTask(ann.social->saveReadNotificationIdsToAccountData({u"b"_s, u"c"_s}), 30s);

    const FeedState state = loaded(ann);
    QStringList ids;
    for (const PostDto& entry : state.posts)
        ids.append(entry.id);
    EXPECT_EQ(ids, (QStringList{u"$a"_s, u"post_1_x"_s}));
    ASSERT_FALSE(state.posts.isEmpty());
    EXPECT_EQ(state.posts.first().content, u"Ban Quản Trị QVR chào mừng bạn đến i-Zentrivo"_s);
    EXPECT_EQ(state.posts.first().author.displayName, u"Ban Quản Trị QVR"_s);
    ASSERT_EQ(state.commentsByPost.value(u"$a"_s).size(), 1);
    EXPECT_EQ(state.commentsByPost.value(u"$a"_s).first().id, u"$c1"_s);
    EXPECT_FALSE(state.commentsByPost.contains(u"$b"_s));
    ASSERT_EQ(state.stories.size(), 1);
    EXPECT_EQ(state.stories.first().id, u"$s23"_s);
    EXPECT_TRUE(state.isPublicFeedJoined);
    EXPECT_TRUE(state.isOptInDismissed);
    EXPECT_EQ(state.readNotificationIds, (QSet<QString>{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_FALSE(state.isLoading);
    EXPECT_EQ(state.currentFilter, u"ALL"_s);
}

TEST_F(FeedCacheLoadSynapse, AListThatIsAnObjectRestoresNothingAndAPlainOldCacheIsSealedOnce)
{
    Account& ann = signIn("fc-obj");
    const QString me = ann.userId();
    write(me, FeedPreferences::kStoriesKey, R"({"id":"$s"})");
    // An older build kept the posts in the clear in the preferences: they are moved into the sealed file.
    const QString postsKey = *FeedNotifier::keyFor(QString::fromLatin1(FeedPreferences::kPostsKey), me);
    preferences_->setValue(postsKey, QString::fromStdString("[" + postJson("$old", "cũ") + "]"));
    const FeedState state = loaded(ann);
    EXPECT_TRUE(state.stories.isEmpty());
    ASSERT_EQ(state.posts.size(), 1);
    EXPECT_EQ(state.posts.first().id, u"$old"_s);
    EXPECT_FALSE(preferences_->contains(postsKey));
    EXPECT_TRUE(runTask(caches_->read(me, postsKey)).has_value());
    for (const test::PlaintextFinding& finding : test::findPlaintext({folder_.path()}, test::textNeedles(u"cũ"_s)))
        ADD_FAILURE() << finding.file.toStdString() << ": " << finding.label.toStdString();
}

TEST_F(FeedCacheLoadSynapse, ReadMarksAreStoredLocallyAndInAccountDataAndAPostWithoutUnreadStoresNothing)
{
    Account& ann = signIn("fc-read");
    const QString me = ann.userId();
    FeedNotifier& feed = holder(ann);
    const QString readKey = *FeedNotifier::keyFor(QString::fromLatin1(FeedPreferences::kReadNotificationsKey), me);
    runTask(feed.markPostNotificationsAsRead(u"$quiet"_s));
    EXPECT_FALSE(preferences_->contains(readKey));

    runTask(feed.markNotificationAsRead(u"$n1"_s));
    EXPECT_TRUE(feed.state().readNotificationIds.contains(u"$n1"_s));
    EXPECT_EQ(preferences_->value(readKey).toStringList(), QStringList{u"$n1"_s});
    EXPECT_TRUE(waitUntil([&] { return ann.social->loadReadNotificationIdsFromAccountData().contains(u"$n1"_s); }, 30s));
}

TEST_F(FeedCacheLoadSynapse, AnAccountsSealedCacheDoesNotOpenForAnotherAccount)
{
    Account& ann = signIn("fc-key-a");
    Account& bob = signIn("fc-key-b");
    const QString key = *FeedNotifier::keyFor(QString::fromLatin1(FeedPreferences::kPostsKey), ann.userId());
    write(ann.userId(), FeedPreferences::kPostsKey, "[" + postJson("$a", "Ann's") + "]");
    const MediaCacheDisk::Places places{folder_.filePath(u"feed"_s), QString()};
    const auto annFolder = MediaCacheDisk::accountFolder(places, ann.userId(), false);
    const auto bobFolder = MediaCacheDisk::accountFolder(places, bob.userId(), true);
    ASSERT_TRUE(annFolder && bobFolder);
    const QString file = MediaCacheDisk::itemFileName(key);
    ASSERT_TRUE(QFile::copy(QDir(*annFolder).filePath(file), QDir(*bobFolder).filePath(file)));
    EXPECT_EQ(runTask(caches_->read(bob.userId(), key)), std::nullopt);
    EXPECT_TRUE(runTask(caches_->read(ann.userId(), key)).has_value());
}

// A restart shows the head document's newest posts, then the whole cache with them in the same order; a damaged
// or missing head leaves the whole load alone.
TEST_F(FeedCacheLoadSynapse, TheHeadShowsTheNewestPostsThenTheWholeCacheAndABadHeadFallsBack)
{
    Account& ann = signIn("fc-head");
    const QString me = ann.userId();
    // Own public posts (every pass carries them), oldest first in the file, a minute apart.
    const MicroDateTime base = MicroDateTime::nowLocal() + std::chrono::hours(-2);
    std::string list = "[";
    for (int i = 0; i < 40; ++i) {
        const std::string created = (base + std::chrono::minutes(i)).toIso8601String().toStdString();
        list += (i ? "," : "") + std::string(R"({"id":"$p)") + std::to_string(i) + R"(","content":"head post )"
            + std::to_string(i) + R"(","createdAt":")" + created + R"(","author":{"id":")" + me.toStdString()
            + R"(","matrixId":")" + me.toStdString() + R"(","displayName":"Ann"}})";
    }
    write(me, FeedPreferences::kPostsKey, list + "]");

    // The holder writes the head with every posts cache.
    FeedNotifier& first = holder(ann);
    runTask(first.hidePost(u"$p39"_s));
    const QList<PostDto> saved = first.state().posts;
    first.dispose();
    ASSERT_GT(saved.size(), FeedNotifier::kHeadPostCount);
    const QString headKey = *FeedNotifier::keyFor(QString::fromLatin1(FeedPreferences::kPostsHeadKey), me);
    ASSERT_TRUE(runTask(caches_->read(me, headKey)).has_value());
    for (const test::PlaintextFinding& finding : test::findPlaintext({folder_.path()}, test::textNeedles(u"head post 38"_s)))
        ADD_FAILURE() << finding.file.toStdString() << ": " << finding.label.toStdString();

    const auto idsOf = [](const QList<PostDto>& posts) {
        QStringList ids;
        for (const PostDto& post : posts)
            ids.append(post.id);
        return ids;
    };
    struct Restart
    {
        QStringList beforeApplied; // the first posts shown while the cache was not yet applied
        QStringList applied;
    };
    const auto restart = [&] {
        FeedNotifierDependencies dependencies;
        dependencies.matrix = ann.matrix;
        dependencies.social = ann.social.get();
        dependencies.caches = caches_;
        dependencies.preferences = preferences_;
        auto feed = std::make_unique<FeedNotifier>(std::move(dependencies));
        Restart seen;
        bool applied = false;
        QObject::connect(feed.get(), &platform::state::StateHolderBase::changed, [&] {
            if (applied)
                return;
            if (feed->isCacheApplied()) {
                applied = true;
                seen.applied = idsOf(feed->state().posts);
            } else if (seen.beforeApplied.isEmpty()) {
                seen.beforeApplied = idsOf(feed->state().posts);
            }
        });
        EXPECT_TRUE(waitUntil([&] { return applied; }, 30s));
        EXPECT_TRUE(waitUntil([&] { return !feed->isSyncing(); }, 30s));
        return seen;
    };

    const Restart withHead = restart();
    EXPECT_EQ(withHead.beforeApplied, idsOf(FeedNotifier::headPosts(saved)));
    EXPECT_EQ(withHead.beforeApplied, idsOf(saved).mid(0, FeedNotifier::kHeadPostCount));
    EXPECT_EQ(withHead.applied, idsOf(saved));

    // A head that does not open, then none at all: the whole cache is the first list shown.
    const MediaCacheDisk::Places places{folder_.filePath(u"feed"_s), QString()};
    const auto annFolder = MediaCacheDisk::accountFolder(places, me, false);
    ASSERT_TRUE(annFolder);
    const QString headFile = QDir(*annFolder).filePath(MediaCacheDisk::itemFileName(headKey));
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged head" : "missing head");
        QFile file(headFile);
        if (damaged) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a sealed document");
            file.close();
        } else {
            QFile::remove(headFile);
        }
        const Restart without = restart();
        EXPECT_TRUE(without.beforeApplied.isEmpty());
        EXPECT_EQ(without.applied, idsOf(saved));
    }
}

// An edit made while only the head is shown survives the whole cache's arrival and is written with it.
TEST(FeedHeadMerge, TheWholeListKeepsWhatChangedUnderTheHead)
{
    const auto post = [](const char* id, const char* content) {
        PostDto entry;
        entry.id = QString::fromLatin1(id);
        entry.content = QString::fromLatin1(content);
        return entry;
    };
    const QList<PostDto> full{post("$a", "a"), post("$b", "b"), post("$c", "c"), post("$d", "d")};
    const QList<PostDto> head{post("$a", "a"), post("$b", "b"), post("$gone", "stale")};
    // Shown meanwhile: a new post in front, "$a" edited, "$b" hidden, the stale head post still there.
    const QList<PostDto> current{post("$new", "new"), post("$a", "a edited"), post("$gone", "stale")};
    QStringList result;
    for (const PostDto& entry : FeedNotifier::overHead(full, head, current))
        result.append(entry.id + u'=' + entry.content);
    EXPECT_EQ(result, (QStringList{u"$new=new"_s, u"$a=a edited"_s, u"$c=c"_s, u"$d=d"_s}));
}

TEST_F(FeedCacheLoadSynapse, WithoutASignedInUserNothingIsReadOrWritten)
{
    MatrixService& signedOut = startService();
    runTask(signedOut.initialize());
    ASSERT_FALSE(signedOut.isLoggedIn());
    MatrixSocialService social([&signedOut] { return signedOut.currentClient(); });
    FeedNotifierDependencies dependencies;
    dependencies.matrix = &signedOut;
    dependencies.social = &social;
    dependencies.caches = caches_;
    dependencies.preferences = preferences_;
    FeedNotifier feed(std::move(dependencies));
    EXPECT_TRUE(feed.isCacheApplied());
    EXPECT_FALSE(feed.state().isLoading);
    EXPECT_FALSE(feed.activeUserId().has_value());
    runTask(feed.refresh());
    EXPECT_TRUE(feed.state().posts.isEmpty());
    runTask(feed.markFeedAsSeen());
    runTask(feed.hidePost(u"$x"_s));
    EXPECT_TRUE(preferences_->keys(u"qvr_social_"_s).isEmpty());
    EXPECT_TRUE(QDir(folder_.filePath(u"feed"_s)).isEmpty());
}

TEST_F(FeedHolderSynapse, SyncBurstsRunOnePassAndAnAccountSwitchDropsTheOldAccountsWork)
{
    const test::TestUser an = runTask(test::registerUser(u"fh-an"_s));
    const test::TestUser binh = runTask(test::registerUser(u"fh-binh"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(defaultHomeserver_, binh.password, binh.userId), 60s);
    runTask(service.loginWithPassword(defaultHomeserver_, an.password, an.userId), 60s);
    auto account = std::make_unique<Account>();
    account->matrix = &service;
    account->social = std::make_unique<MatrixSocialService>([&service] { return service.currentClient(); });
    account->rooms = std::make_unique<MatrixRoomServiceImpl>(service);
    accounts_.push_back(std::move(account));
    // The clock starts now and moves only when told: the debounce timer is the holder's only timer.
    auto clock = std::make_shared<ManualRoomServiceClock>(QDateTime::currentDateTime());
    FeedNotifier& feed = holder(*accounts_.back(), clock);
    ASSERT_EQ(feed.activeUserId(), an.userId);
    const QString anText = u"Bài của An"_s;
    runTask(feed.createPost(anText, true), 60s);

    // Ten social updates 100 ms apart: one pass, 500 ms after the tenth.
    const json socialUpdate = {{"account_data", {{"events", {{{"type", "im.vanu.social.friends"}, {"content", json::object()}}}}}}};
    const quint64 before = feed.finishedPasses();
    for (int update = 0; update < 10; ++update) {
        if (update > 0)
            clock->advance(100ms);
        emit service.client().syncUpdate(socialUpdate);
    }
    clock->advance(499ms);
    EXPECT_FALSE(feed.isSyncing());
    EXPECT_EQ(feed.finishedPasses(), before);
    clock->advance(1ms);
    EXPECT_TRUE(feed.isSyncing());

    // Three refreshes during that pass: exactly one more pass, and each refresh ends with it.
    auto first = feed.refresh();
    auto second = feed.refresh();
    auto third = feed.refresh();
    runTask(std::move(second), 60s);
    EXPECT_EQ(feed.finishedPasses(), before + 2);
    runTask(std::move(first), 60s);
    runTask(std::move(third), 60s);
    EXPECT_TRUE(waitUntil([&] { return !feed.isSyncing(); }, 30s));
    EXPECT_EQ(feed.finishedPasses(), before + 2);
    EXPECT_FALSE(feed.state().isLoading);

    // An's debounce is pending when Binh becomes active: its pass belongs to An and changes nothing of Binh's.
    emit service.client().syncUpdate(socialUpdate);
    // No room service resets the social service here: what it holds of An must not reach Binh's feed anyway.
    runTask(service.switchAccount(binh.userId), 60s);
    ASSERT_TRUE(waitUntil([&] {
        return feed.activeUserId() == binh.userId && feed.isCacheApplied() && !feed.isSyncing();
    }, 60s));
    const quint64 binhPasses = feed.finishedPasses();
    clock->advance(500ms);
    EXPECT_TRUE(waitUntil([&] { return feed.finishedPasses() > binhPasses && !feed.isSyncing(); }, 30s));
    for (const PostDto& shown : feed.state().posts)
        EXPECT_NE(shown.content, anText);
    EXPECT_EQ(feed.state().currentFilter, u"ALL"_s);
    const auto binhPosts = runTask(caches_->read(binh.userId,
        *FeedNotifier::keyFor(QString::fromLatin1(FeedPreferences::kPostsKey), binh.userId)));
    EXPECT_FALSE(binhPosts && binhPosts->contains(anText.toUtf8()));

    // And back: An's feed comes back from An's cache.
    runTask(service.switchAccount(an.userId), 60s);
    EXPECT_TRUE(waitUntil([&] {
        return feed.activeUserId() == an.userId && feed.isCacheApplied() && post(feed, anText).has_value();
    }, 60s));
}

} // namespace
} // namespace zv
