// The end of a feed pass (the viewer's stored posts and comments merged with the rooms' and the orders of the
// result) and the two orders of the feed.
#include "core/matrix/social/social_feed_assembly.h"
#include "tests/core/matrix/social/feed_test_rooms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Qt::StringLiterals;
using namespace zv;
using namespace zv::socialfeed;
using namespace zv::socialfeed::test;

namespace {

constexpr qint64 kNowMicros = kNowMs * 1000;

MicroDateTime secondsAgo(qint64 seconds)
{
    return MicroDateTime::fromMicrosecondsSinceEpoch(kNowMicros - seconds * 1'000'000);
}

PostDto post(const QString& id, qint64 likes, qint64 comments, qint64 ageSeconds)
{
    PostDto out;
    out.id = id;
    out.likesCount = likes;
    out.commentsCount = comments;
    out.createdAt = secondsAgo(ageSeconds);
    return out;
}

struct ScoreCase
{
    const char* label;
    PostDto post;
    double score;
};

void PrintTo(const ScoreCase& c, std::ostream* os)
{
    *os << c.label;
}

class PostRankScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(PostRankScore, CountsLikesCommentsAndWholeMinutesOfAge)
{
    EXPECT_DOUBLE_EQ(postRankScore(GetParam().post, kNowMicros), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Table, PostRankScore, ::testing::Values(
    ScoreCase{"three likes ten hours ago", post(u"a"_s, 3, 0, 10 * 3600), -4.0},
    ScoreCase{"one comment two hours ago", post(u"b"_s, 0, 1, 2 * 3600), 3.0},
    ScoreCase{"ninety seconds is one whole minute", post(u"c"_s, 0, 0, 90), -1.0 / 60.0},
    ScoreCase{"fifty nine seconds is no minute", post(u"d"_s, 0, 0, 59), 0.0},
    ScoreCase{"a day ahead counts as new", post(u"e"_s, 0, 0, -24 * 3600), 0.0},
    ScoreCase{"a day ahead keeps its likes", post(u"f"_s, 2, 1, -24 * 3600), 9.0}),
    LabelName{});

struct OrderCase
{
    const char* label;
    QString mode;
    std::vector<PostDto> posts;
    QStringList order;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.label;
}

class PostOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PostOrder, GivesACopyInTheChosenOrder)
{
    const std::vector<PostDto> input = GetParam().posts;
    const std::vector<PostDto> sorted = sortPosts(input, GetParam().mode, kNowMicros);
    QStringList ids;
    for (const PostDto& p : sorted)
        ids.append(p.id);
    EXPECT_EQ(ids, GetParam().order);
    // The input keeps its order.
    ASSERT_EQ(input.size(), GetParam().posts.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ(input[i].id, GetParam().posts[i].id);
}

INSTANTIATE_TEST_SUITE_P(Table, PostOrder, ::testing::Values(
    OrderCase{"ranked: a commented recent post above an older liked one", u"RANKED"_s,
        {post(u"liked"_s, 3, 0, 10 * 3600), post(u"commented"_s, 0, 1, 2 * 3600)}, {u"commented"_s, u"liked"_s}},
    OrderCase{"ranked: a post dated ahead above older posts without engagement", u"RANKED"_s,
        {post(u"old"_s, 0, 0, 3600), post(u"ahead"_s, 0, 0, -24 * 3600)}, {u"ahead"_s, u"old"_s}},
    OrderCase{"ranked: equal scores newest first", u"RANKED"_s,
        // Both score 1: two likes an hour ago, one comment four hours ago.
        {post(u"older"_s, 0, 1, 4 * 3600), post(u"newer"_s, 2, 0, 3600)}, {u"newer"_s, u"older"_s}},
    OrderCase{"ranked: engagement outweighs a few hours", u"RANKED"_s,
        {post(u"fresh"_s, 0, 0, 60), post(u"popular"_s, 10, 2, 5 * 3600)}, {u"popular"_s, u"fresh"_s}},
    OrderCase{"latest: newest first whatever the engagement", u"LATEST"_s,
        {post(u"popular"_s, 10, 2, 5 * 3600), post(u"fresh"_s, 0, 0, 60)}, {u"fresh"_s, u"popular"_s}},
    OrderCase{"any other mode is latest", u"whatever"_s,
        {post(u"popular"_s, 10, 2, 5 * 3600), post(u"fresh"_s, 0, 0, 60)}, {u"fresh"_s, u"popular"_s}}),
    LabelName{});

StoredItemLookups lookups()
{
    StoredItemLookups out;
    out.cachedDisplayName = [](const QString& id) -> std::optional<QString> {
        if (id == kBob)
            return u"Bob Bui"_s;
        return std::nullopt;
    };
    out.cachedAvatarUrl = [](const QString& id) -> std::optional<QString> {
        if (id == kBob)
            return u"https://hs.example.org/bob.png"_s;
        return std::nullopt;
    };
    out.mxcToHttp = [](const QString& url) -> std::optional<QString> {
        if (url.startsWith(u"mxc://"))
            return u"https://hs.example.org/_matrix/media/v3/download/"_s + url.mid(6);
        return std::nullopt;
    };
    return out;
}

PostDto storedPost(const QString& id, const QString& author, const QString& content, qint64 ageSeconds,
    std::optional<QString> group = std::nullopt)
{
    PostDto out = post(id, 4, 0, ageSeconds);
    out.author.id = author;
    out.author.matrixId = author;
    out.author.displayName = u"Tôi"_s;
    out.content = content;
    out.groupId = std::move(group);
    return out;
}

// What the pass already holds, a stored post, and whether the stored copy is listed.
struct StoredPostCase
{
    const char* label;
    std::function<void(FeedPassTables&)> pass;
    PostDto stored;
    bool listed;
};

void PrintTo(const StoredPostCase& c, std::ostream* os)
{
    *os << c.label;
}

class StoredPostMerge : public ::testing::TestWithParam<StoredPostCase> {};

TEST_P(StoredPostMerge, ListsAStoredPostOnlyWhenNoRoomGaveIt)
{
    FeedPassTables pass;
    pass.viewerId = kAnn;
    PostDto fromRoom = storedPost(u"$room"_s, kAnn, u"hello"_s, 600);
    pass.posts.push_back(fromRoom);
    GetParam().pass(pass);
    mergeStoredPosts(pass, {GetParam().stored}, lookups());
    ASSERT_EQ(pass.posts.size(), GetParam().listed ? 2u : 1u);
    EXPECT_EQ(pass.posts.front().id, u"$room"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredPostMerge, ::testing::Values(
    StoredPostCase{"same id", [](FeedPassTables&) {}, storedPost(u"$room"_s, kAnn, u"other"_s, 9000), false},
    StoredPostCase{"same author and text 120 s apart", [](FeedPassTables&) {},
        storedPost(u"post_1"_s, kAnn, u" hello "_s, 720), false},
    StoredPostCase{"same author and text 121 s apart", [](FeedPassTables&) {},
        storedPost(u"post_1"_s, kAnn, u"hello"_s, 721), true},
    StoredPostCase{"same text in another group", [](FeedPassTables&) {},
        storedPost(u"post_1"_s, kAnn, u"hello"_s, 600, u"!group:example.org"_s), true},
    StoredPostCase{"same text by someone else", [](FeedPassTables&) {},
        storedPost(u"post_1"_s, kBob, u"hello"_s, 600), true},
    StoredPostCase{"deleted", [](FeedPassTables& p) { p.deletionSet.insert(u"post_1"_s); },
        storedPost(u"post_1"_s, kAnn, u"new"_s, 60), false},
    StoredPostCase{"another id deleted", [](FeedPassTables& p) { p.deletionSet.insert(u"post_2"_s); },
        storedPost(u"post_1"_s, kAnn, u"new"_s, 60), true}),
    LabelName{});

TEST(StoredPostMerge, TakesThisPassesEmotionsTheViewersOwnAndReadableAuthors)
{
    FeedPassTables pass;
    pass.viewerId = kAnn;
    pass.reactionTallies[u"post_1"_s] = {{u"❤️"_s, 2}, {u"👍"_s, 1}};
    pass.ownReactions[u"post_1"_s] = u"❤️"_s;
    PostDto liked = storedPost(u"post_1"_s, kBob, u"first"_s, 60);
    liked.author.avatarUrl = u"mxc://hs/bob"_s;
    PostDto untouched = storedPost(u"post_2"_s, kCat, u"second"_s, 30);
    mergeStoredPosts(pass, {liked, untouched}, lookups());
    ASSERT_EQ(pass.posts.size(), 2u);
    EXPECT_EQ(pass.posts[0].likesCount, 3);
    EXPECT_TRUE(pass.posts[0].isLiked);
    EXPECT_EQ(pass.posts[0].userReaction, std::optional<QString>(u"LOVE"_s));
    EXPECT_EQ(pass.posts[0].author.displayName, std::optional<QString>(u"Bob Bui"_s));
    EXPECT_EQ(pass.posts[0].author.avatarUrl,
        std::optional<QString>(u"https://hs.example.org/_matrix/media/v3/download/hs/bob"_s));
    // No cached name: the placeholder stays; no tally: the stored count stays.
    EXPECT_EQ(pass.posts[1].likesCount, 4);
    EXPECT_FALSE(pass.posts[1].isLiked);
    EXPECT_EQ(pass.posts[1].author.displayName, std::optional<QString>(u"Tôi"_s));
}

PostComment storedComment(const QString& id, const QString& author, const QString& content, qint64 ageSeconds)
{
    PostComment out;
    out.id = id;
    out.postId = u"$post"_s;
    out.authorId = author;
    out.authorName = u"Tôi"_s;
    out.content = content;
    out.createdAt = secondsAgo(ageSeconds);
    return out;
}

TEST(StoredCommentMerge, ListsEachCommentOnceOldestFirstAndCountsThem)
{
    FeedPassTables pass;
    pass.viewerId = kAnn;
    pass.posts.push_back(storedPost(u"$post"_s, kAnn, u"hello"_s, 3600));
    PostComment fromRoom = storedComment(u"$c1"_s, kBob, u"nice"_s, 100);
    fromRoom.authorName = u"Bob Bui"_s;
    pass.commentsByPost[u"$post"_s].push_back(fromRoom);
    pass.deletionSet.insert(u"comment_gone"_s);

    mergeStoredComments(pass,
        {storedComment(u"$c1"_s, kBob, u"edited elsewhere"_s, 100), // the same id
            storedComment(u"comment_2"_s, kBob, u"nice"_s, 105), // the same author and text within 5 s
            storedComment(u"comment_3"_s, kBob, u"nice"_s, 106), // 6 s apart: another comment
            storedComment(u"comment_4"_s, kCat, u"first!"_s, 500), // a name nobody knows: the id's localpart
            storedComment(u"comment_gone"_s, kBob, u"deleted"_s, 50)},
        lookups());
    mergeStoredPosts(pass, {}, lookups());

    const std::vector<PostComment>& list = pass.commentsByPost.value(u"$post"_s);
    QStringList ids;
    for (const PostComment& c : list)
        ids.append(c.id);
    EXPECT_EQ(ids, (QStringList{u"comment_4"_s, u"comment_3"_s, u"$c1"_s}));
    EXPECT_EQ(list[0].authorName, u"cat"_s);
    EXPECT_EQ(list[1].authorName, u"Bob Bui"_s);
    EXPECT_EQ(list[1].authorAvatar, std::optional<QString>(u"https://hs.example.org/bob.png"_s));
    EXPECT_EQ(pass.posts.front().commentsCount, 3);
}

TEST(FeedPassResult, PostsStoriesAndNotificationsNewestFirst)
{
    FeedPassTables pass;
    pass.posts = {post(u"old"_s, 0, 0, 300), post(u"new"_s, 0, 0, 10), post(u"mid"_s, 0, 0, 100)};
    StoryItem older;
    older.id = u"s-old"_s;
    older.createdAt = secondsAgo(500);
    StoryItem newer;
    newer.id = u"s-new"_s;
    newer.createdAt = secondsAgo(5);
    pass.stories = {older, newer};
    SocialNotificationItem first;
    first.id = u"n1"_s;
    first.createdAt = secondsAgo(90);
    SocialNotificationItem second;
    second.id = u"n2"_s;
    second.createdAt = secondsAgo(9);
    pass.notifications = {first, second};

    const MatrixSocialTimelineData result = finishPass(pass);
    QStringList order;
    for (const PostDto& p : result.posts)
        order.append(p.id);
    for (const StoryItem& s : result.stories)
        order.append(s.id);
    for (const SocialNotificationItem& n : result.notifications)
        order.append(n.id);
    EXPECT_EQ(order, (QStringList{u"new"_s, u"mid"_s, u"old"_s, u"s-new"_s, u"s-old"_s, u"n2"_s, u"n1"_s}));
}

} // namespace
