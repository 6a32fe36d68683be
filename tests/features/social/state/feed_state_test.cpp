// The feed state as the screens read it: the unread count and the badge, the filtered and ordered feed, the
// per-account keys and the test that decides whether a sync response re-assembles the feed.
#include "core/matrix/social/social_feed_assembly.h"
#include "features/social/state/feed_notifier.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/features/social/state/feed_test_posts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using nlohmann::json;
using test::feedComment;
using test::feedPost;
using test::secondsAgo;

using test::kMe;
using test::kOther;

SocialNotificationItem notification(const QString& id, bool ownReadFlag)
{
    SocialNotificationItem item;
    item.id = id;
    item.postId = u"$p"_s;
    item.isRead = ownReadFlag;
    return item;
}

qint64 msAgo(double seconds)
{
    return secondsAgo(seconds).microsecondsSinceEpoch() / 1000;
}

TEST(FeedStateBadge, CountsNotificationsByTheReadIdsNotTheirOwnFlags)
{
    FeedState state;
    state.notifications = {notification(u"a"_s, false), notification(u"b"_s, false), notification(u"c"_s, true)};
    state.readNotificationIds = {u"a"_s, u"b"_s};
    EXPECT_EQ(state.unreadNotificationsCount(), 1);
    EXPECT_TRUE(state.hasUnreadFeedContent(kMe));
}

TEST(FeedStateBadge, WithoutARecordedVisitOnlyNotificationsAndOthersStoriesLightIt)
{
    FeedState state;
    state.posts = {feedPost(u"$new"_s, kOther, 1)};
    state.commentsByPost[u"$new"_s] = {feedComment(u"$c"_s, u"$new"_s, kOther, 1)};
    EXPECT_FALSE(state.hasUnreadFeedContent(kMe));

    StoryItem own;
    own.id = u"$s1"_s;
    own.authorId = kMe;
    own.isMe = true;
    state.stories = {own};
    EXPECT_FALSE(state.hasUnreadFeedContent(kMe));
    StoryItem others = own;
    others.id = u"$s2"_s;
    others.authorId = kOther;
    others.isMe = false;
    state.stories.append(others);
    EXPECT_TRUE(state.hasUnreadFeedContent(kMe));
    state.stories.last().isViewed = true;
    EXPECT_FALSE(state.hasUnreadFeedContent(kMe));
}

TEST(FeedStateBadge, ContentOfOthersNewerThanTheVisitLightsItOwnContentDoesNot)
{
    FeedState state;
    state.lastSeenFeedTimestampMs = msAgo(60);
    state.posts = {feedPost(u"$mine"_s, kMe, 10), feedPost(u"$old"_s, kOther, 120)};
    EXPECT_FALSE(state.hasUnreadFeedContent(kMe));

    FeedState withPost = state;
    withPost.posts.append(feedPost(u"$theirs"_s, kOther, 10));
    EXPECT_TRUE(withPost.hasUnreadFeedContent(kMe));

    FeedState withComment = state;
    withComment.commentsByPost[u"$mine"_s] = {feedComment(u"$c1"_s, u"$mine"_s, kMe, 5)};
    EXPECT_FALSE(withComment.hasUnreadFeedContent(kMe));
    withComment.commentsByPost[u"$mine"_s].append(feedComment(u"$c2"_s, u"$mine"_s, kOther, 5));
    EXPECT_TRUE(withComment.hasUnreadFeedContent(kMe));
}

// Eight posts of every kind: the viewer's, a friend's, a followed user's friends-only post, a stranger's, a
// public page's, a private page's, a group's and the viewer's in the group; newest first by name.
class FeedFilters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString publicPage = u"!pub:srv"_s;
        const QString privatePage = u"!priv:srv"_s;
        const QString group = u"!grp:srv"_s;
        state_.posts = {feedPost(u"$p1"_s, kMe, 10), feedPost(u"$p2"_s, u"@friend:srv"_s, 20),
            feedPost(u"$p3"_s, u"@followed:srv"_s, 30, PostVisibility::CLOSE_FRIENDS),
            feedPost(u"$p4"_s, u"@stranger:srv"_s, 40), feedPost(u"$p5"_s, u"@page:srv"_s, 50,
                PostVisibility::PUBLIC, publicPage),
            feedPost(u"$p6"_s, u"@page:srv"_s, 60, PostVisibility::PUBLIC, privatePage),
            feedPost(u"$p7"_s, u"@member:srv"_s, 70, PostVisibility::PUBLIC, group),
            feedPost(u"$p8"_s, kMe, 80, PostVisibility::PUBLIC, group)};
        state_.connectedFriendIds = {u"@friend:srv"_s};
        state_.followingUserIds = {u"@followed:srv"_s};
        context_.viewerId = kMe;
        context_.isSocialPage = [=](const QString& id) { return id == publicPage || id == privatePage; };
        context_.isPublicSocialPage = [=](const QString& id) { return id == publicPage; };
        context_.sortPosts = [](const QList<PostDto>& posts, const QString& mode) {
            return socialfeed::sortPosts(posts, mode, test::feedNow().microsecondsSinceEpoch());
        };
    }

    QStringList filtered(const QString& filter, const QString& sortMode = u"LATEST"_s) const
    {
        QStringList ids;
        for (const PostDto& post : state_.copyWith({.currentFilter = filter, .sortMode = sortMode}).filteredPosts(context_))
            ids.append(post.id);
        return ids;
    }

    FeedState state_;
    FeedFilterContext context_;
};

TEST_F(FeedFilters, KeepThePostsOfEachFilterNewestFirst)
{
    struct Case
    {
        const char* filter;
        QStringList ids;
    };
    const Case cases[] = {
        {"ALL", {u"$p1"_s, u"$p2"_s, u"$p3"_s, u"$p4"_s, u"$p5"_s, u"$p6"_s, u"$p7"_s, u"$p8"_s}},
        {"MY_POSTS", {u"$p1"_s, u"$p8"_s}},
        {"PAGES", {u"$p5"_s, u"$p6"_s}},
        {"GROUPS", {u"$p7"_s, u"$p8"_s}},
        {"COMPANY", {u"$p1"_s, u"$p2"_s, u"$p4"_s, u"$p5"_s}},
        {"FRIENDS", {u"$p1"_s, u"$p2"_s, u"$p3"_s}},
        {"SOMETHING_ELSE", {u"$p1"_s, u"$p2"_s, u"$p3"_s, u"$p4"_s, u"$p5"_s, u"$p6"_s, u"$p7"_s, u"$p8"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filtered(QString::fromLatin1(c.filter)), c.ids) << c.filter;
}

TEST_F(FeedFilters, FriendsWithoutFriendsOrFollowsKeepOnlyTheViewersOwnPostsOutsideGroups)
{
    state_.connectedFriendIds.clear();
    state_.followingUserIds.clear();
    EXPECT_EQ(filtered(u"FRIENDS"_s), QStringList{u"$p1"_s});
}

TEST_F(FeedFilters, RankedPutsEngagementFirstAndLeavesThePostsOfTheStateInPlace)
{
    state_.posts[3].likesCount = 10; // $p4: 20 points
    state_.posts[6].commentsCount = 1; // $p7: 5 points
    EXPECT_EQ(filtered(u"ALL"_s, u"RANKED"_s).mid(0, 3), (QStringList{u"$p4"_s, u"$p7"_s, u"$p1"_s}));
    EXPECT_EQ(state_.posts[0].id, u"$p1"_s);
}

TEST(FeedKeys, AreTheBaseKeyAndTheIdWithEveryOtherCharacterReplaced)
{
    const QString base = u"qvr_social_posts_cache_v5"_s;
    EXPECT_EQ(FeedNotifier::keyFor(base, u"@a.b:srv"_s), u"qvr_social_posts_cache_v5__a_b_srv"_s);
    EXPECT_EQ(FeedNotifier::keyFor(base, u"  @a:srv "_s), u"qvr_social_posts_cache_v5__a_srv"_s);
    EXPECT_EQ(FeedNotifier::keyFor(base, u"@é_1:srv"_s), u"qvr_social_posts_cache_v5____1_srv"_s);
    EXPECT_EQ(FeedNotifier::keyFor(base, u"   "_s), std::nullopt);
    EXPECT_EQ(FeedNotifier::keyFor(base, std::nullopt), std::nullopt);
}

struct SyncCase
{
    const char* name;
    const char* response;
    bool social;
};

class SocialSyncTest : public ::testing::TestWithParam<SyncCase>
{};

TEST_P(SocialSyncTest, DecidesWhetherTheFeedIsAssembledAgain)
{
    const QSet<QString> postRooms{u"!posts:srv"_s};
    const QSet<QString> known{u"!known:srv"_s};
    const auto heldSocial = [](const QString& roomId) { return roomId == u"!held:srv"; };
    const json response = json::parse(GetParam().response);
    EXPECT_EQ(FeedNotifier::hasSocialUpdateInSync(response, postRooms, known, heldSocial), GetParam().social);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialSyncTest, ::testing::Values(
    SyncCase{"Empty", R"({})", false},
    SyncCase{"KnownSocialRoom", R"({"rooms":{"join":{"!known:srv":{}}}})", true},
    SyncCase{"HeldSocialRoom", R"({"rooms":{"join":{"!held:srv":{}}}})", true},
    SyncCase{"SocialEventType", R"({"rooms":{"join":{"!x:srv":{"timeline":{"events":[{"type":"app.social.post","content":{}}]}}}}})", true},
    SyncCase{"ReactionElsewhere", R"({"rooms":{"join":{"!x:srv":{"timeline":{"events":[{"type":"m.reaction","content":{"m.relates_to":{}}}]}}}}})", false},
    SyncCase{"ReactionInPostRoom", R"({"rooms":{"join":{"!posts:srv":{"timeline":{"events":[{"type":"m.reaction","content":{}}]}}}}})", true},
    SyncCase{"EncryptedInPostRoom", R"({"rooms":{"join":{"!posts:srv":{"timeline":{"events":[{"type":"m.room.encrypted","content":{}}]}}}}})", true},
    SyncCase{"ReactionNamingItsAuthor", R"({"rooms":{"join":{"!x:srv":{"timeline":{"events":[{"type":"m.reaction","content":{"target_author_id":"@a:srv"}}]}}}}})", true},
    SyncCase{"MessageNamingAPost", R"({"rooms":{"join":{"!x:srv":{"timeline":{"events":[{"type":"m.room.message","content":{"post_id":"$p"}}]}}}}})", true},
    SyncCase{"ChatMessage", R"({"rooms":{"join":{"!x:srv":{"timeline":{"events":[{"type":"m.room.message","content":{"body":"hi"}}]}}}}})", false},
    SyncCase{"InvitedSocialEvent", R"({"rooms":{"invite":{"!x:srv":{"timeline":{"events":[{"type":"app.social.post"}]}}}}})", false},
    SyncCase{"FriendsAccountData", R"({"account_data":{"events":[{"type":"im.vanu.social.friends","content":{}}]}})", true},
    SyncCase{"UserMetadataAlone", R"({"account_data":{"events":[{"type":"im.vanu.user_metadata","content":{}}]}})", false},
    SyncCase{"EventWithoutType", R"({"rooms":{"join":{"!x:srv":{"timeline":{"events":[{"content":{}}]}}}}})", true}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
