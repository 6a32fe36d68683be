// What of the shown feed survives a pass that does not list it yet, one post of each kind, and the merged
// result: posts just written and the viewer's own public posts, pending and freshly edited comments, deleted
// ids, the de-duplication of posts and the comment counts.
#include "features/social/state/feed_merge.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/features/social/state/feed_test_posts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::feedComment;
using test::feedNow;
using test::feedPost;
using test::secondsAgo;

using test::kMe;
using test::kOther;

QStringList idsOf(const QList<PostDto>& posts)
{
    QStringList ids;
    for (const PostDto& post : posts)
        ids.append(post.id);
    return ids;
}

QStringList idsOf(const QList<PostComment>& comments)
{
    QStringList ids;
    for (const PostComment& comment : comments)
        ids.append(comment.id);
    return ids;
}

TEST(FeedCarryOver, PostsJustWrittenAndTheViewersPublicWallPostsStay)
{
    struct Case
    {
        PostDto post;
        bool carried;
        const char* why;
    };
    const Case cases[] = {
        {feedPost(u"$e"_s, kOther, 44.9), true, "44 whole seconds"},
        {feedPost(u"$e"_s, kOther, 45), false, "45 seconds"},
        {feedPost(u"post_1"_s, kMe, 10, PostVisibility::ONLY_ME), true, "a local post just written"},
        {feedPost(u"local_1"_s, kOther, 10), false, "neither an event nor a local post id"},
        {feedPost(u"$own"_s, kMe, 600), true, "the viewer's public post outside groups"},
        {feedPost(u"$own"_s, kMe, 60, PostVisibility::CLOSE_FRIENDS), false, "the viewer's friends-only post"},
        {feedPost(u"$own"_s, kMe, 60, PostVisibility::PUBLIC, u"!grp:srv"_s), false, "the viewer's group post"},
        {feedPost(u"$own"_s, kMe, 60, PostVisibility::PUBLIC, u""_s), true, "an empty group id is no group"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feedmerge::carriesPost(c.post, kMe, feedNow()), c.carried) << c.why;
    EXPECT_FALSE(feedmerge::carriesPost(feedPost(u"$own"_s, kMe, 600), QString(), feedNow()));
}

TEST(FeedCarryOver, PendingAndFreshlyWrittenOrEditedCommentsStayUnlessDeleted)
{
    PostComment editedRecently = feedComment(u"$c"_s, u"$p"_s, kMe, 600);
    editedRecently.isEdited = true;
    editedRecently.editedAt = secondsAgo(89);
    PostComment editedLongAgo = editedRecently;
    editedLongAgo.editedAt = secondsAgo(90);
    PostComment editedWithoutTime = editedRecently;
    editedWithoutTime.editedAt.reset();
    struct Case
    {
        PostComment comment;
        bool carried;
        const char* why;
    };
    const Case cases[] = {
        {feedComment(u"$c"_s, u"$p"_s, kOther, 89.5), true, "89 whole seconds"},
        {feedComment(u"$c"_s, u"$p"_s, kOther, 90), false, "90 seconds"},
        {feedComment(u"cmt_1"_s, u"$p"_s, kMe, 3600), true, "pending under a local id"},
        {feedComment(u"cmt_gone"_s, u"$p"_s, kMe, 1), false, "deleted"},
        {editedRecently, true, "edited 89 seconds ago"},
        {editedLongAgo, false, "edited 90 seconds ago"},
        {editedWithoutTime, false, "edited without an edit time"},
    };
    const QSet<QString> deleted{u"cmt_gone"_s};
    for (const Case& c : cases)
        EXPECT_EQ(feedmerge::carriesComment(c.comment, deleted, feedNow()), c.carried) << c.why;
}

TEST(FeedCarryOver, CommentsMatchByIdOrByAuthorAndTextWithinFiveSeconds)
{
    const PostComment pending = feedComment(u"cmt_1"_s, u"$p"_s, kMe, 30, u"hello"_s);
    EXPECT_TRUE(feedmerge::commentsMatch(pending, feedComment(u"$c"_s, u"$p"_s, kMe, 25.5, u"hello"_s)));
    EXPECT_TRUE(feedmerge::commentsMatch(pending, feedComment(u"$c"_s, u"$p"_s, kMe, 35.9, u"hello"_s)));
    EXPECT_FALSE(feedmerge::commentsMatch(pending, feedComment(u"$c"_s, u"$p"_s, kMe, 24, u"hello"_s)));
    EXPECT_FALSE(feedmerge::commentsMatch(pending, feedComment(u"$c"_s, u"$p"_s, kOther, 30, u"hello"_s)));
    EXPECT_FALSE(feedmerge::commentsMatch(pending, feedComment(u"$c"_s, u"$p"_s, kMe, 30, u"hello!"_s)));
    EXPECT_TRUE(feedmerge::commentsMatch(pending, feedComment(u"cmt_1"_s, u"$p"_s, kOther, 0, u"x"_s)));
}

TEST(FeedDeduplication, KeepsOnePostOfEachKindInTheOrderOfFirstAppearance)
{
    PostDto local = feedPost(u"post_1"_s, kMe, 60);
    PostDto published = feedPost(u"$e1"_s, kMe, 40);
    published.content = u"  "_s + local.content + u" "_s;
    PostDto other = feedPost(u"$x"_s, kOther, 50);
    PostDto stray = feedPost(u"local_7"_s, kOther, 50);
    EXPECT_EQ(idsOf(feedmerge::deduplicatePosts({local, other, stray, published})), (QStringList{u"$e1"_s, u"$x"_s}));

    // Outside 30 s, or in another group, the same text is another post.
    PostDto later = feedPost(u"$e2"_s, kMe, 29);
    later.content = local.content;
    PostDto inGroup = feedPost(u"$e3"_s, kMe, 55, PostVisibility::PUBLIC, u"!grp:srv"_s);
    inGroup.content = local.content;
    EXPECT_EQ(idsOf(feedmerge::deduplicatePosts({local, later, inGroup})),
        (QStringList{u"post_1"_s, u"$e2"_s, u"$e3"_s}));
}

TEST(FeedDeduplication, TheCopyWithMoreLikesCommentsOrAnAvatarTakesTheFirstPlace)
{
    const PostDto first = feedPost(u"$a"_s, kOther, 10);
    const PostDto middle = feedPost(u"$m"_s, kOther, 20);
    PostDto liked = first;
    liked.likesCount = 3;
    PostDto commented = first;
    commented.commentsCount = 1;
    PostDto pictured = first;
    pictured.author.avatarUrl = u"https://srv/a.png"_s;
    for (const PostDto& better : {liked, commented, pictured}) {
        const QList<PostDto> kept = feedmerge::deduplicatePosts({first, middle, better});
        ASSERT_EQ(idsOf(kept), (QStringList{u"$a"_s, u"$m"_s}));
        EXPECT_EQ(kept.first(), better);
    }
    const QList<PostDto> same = feedmerge::deduplicatePosts({liked, middle, first});
    EXPECT_EQ(same.first().likesCount, 3);
}

class FeedPassMerge : public ::testing::Test
{
protected:
    feedmerge::MergedFeed merge(const QSet<QString>& deleted = {})
    {
        return feedmerge::mergePass(pass_, shown_, kMe, deleted, feedNow());
    }

    MatrixSocialTimelineData pass_;
    FeedState shown_;
};

TEST_F(FeedPassMerge, APendingCommentStaysUntilThePassBringsItsCopy)
{
    pass_.posts = {feedPost(u"$p"_s, kOther, 3600)};
    shown_.posts = QList<PostDto>(pass_.posts.cbegin(), pass_.posts.cend());
    shown_.commentsByPost[u"$p"_s] = {feedComment(u"cmt_1"_s, u"$p"_s, kMe, 2, u"first!"_s)};
    feedmerge::MergedFeed merged = merge();
    EXPECT_EQ(idsOf(merged.commentsByPost.value(u"$p"_s)), QStringList{u"cmt_1"_s});
    EXPECT_EQ(merged.posts.first().commentsCount, 1);

    pass_.commentsByPost[u"$p"_s] = {feedComment(u"$c"_s, u"$p"_s, kMe, 1, u"first!"_s)};
    merged = merge();
    EXPECT_EQ(idsOf(merged.commentsByPost.value(u"$p"_s)), QStringList{u"$c"_s});
}

TEST_F(FeedPassMerge, ALocalEditReplacesTheUneditedCopyButNotAnEditedOne)
{
    pass_.posts = {feedPost(u"$p"_s, kOther, 3600)};
    PostComment edited = feedComment(u"$c"_s, u"$p"_s, kMe, 600, u"fixed"_s);
    edited.isEdited = true;
    edited.editedAt = secondsAgo(20);
    shown_.commentsByPost[u"$p"_s] = {edited};
    pass_.commentsByPost[u"$p"_s] = {feedComment(u"$c"_s, u"$p"_s, kMe, 600, u"typo"_s)};
    EXPECT_EQ(merge().commentsByPost.value(u"$p"_s).first().content, u"fixed"_s);

    PostComment serverEdit = pass_.commentsByPost[u"$p"_s].front();
    serverEdit.content = u"server"_s;
    serverEdit.isEdited = true;
    pass_.commentsByPost[u"$p"_s] = std::vector<PostComment>{serverEdit};
    EXPECT_EQ(merge().commentsByPost.value(u"$p"_s).first().content, u"server"_s);
}

TEST_F(FeedPassMerge, DeletedCommentsGoAndCountsFollowTheMergedLists)
{
    PostDto post = feedPost(u"$p"_s, kOther, 3600);
    post.commentsCount = 2;
    pass_.posts = {post};
    pass_.commentsByPost[u"$p"_s] = {feedComment(u"$c1"_s, u"$p"_s, kOther, 300), feedComment(u"$c2"_s, u"$p"_s, kOther, 200)};
    shown_.commentsByPost[u"$p"_s] = {feedComment(u"cmt_new"_s, u"$p"_s, kMe, 1), feedComment(u"cmt_gone"_s, u"$p"_s, kMe, 1)};
    const feedmerge::MergedFeed merged = merge({u"cmt_gone"_s});
    EXPECT_EQ(idsOf(merged.commentsByPost.value(u"$p"_s)), (QStringList{u"$c1"_s, u"$c2"_s, u"cmt_new"_s}));
    EXPECT_EQ(merged.posts.first().commentsCount, 3);
}

TEST_F(FeedPassMerge, PostsMissingFromThePassFollowTheCarryOverAndComeNewestFirst)
{
    pass_.posts = {feedPost(u"$old"_s, kOther, 7200)};
    shown_.posts = {feedPost(u"$just"_s, kOther, 10), feedPost(u"$stale"_s, kOther, 60), feedPost(u"$wall"_s, kMe, 3600),
        feedPost(u"$friends"_s, kMe, 60, PostVisibility::CLOSE_FRIENDS)};
    EXPECT_EQ(idsOf(merge().posts), (QStringList{u"$just"_s, u"$wall"_s, u"$old"_s}));
}

} // namespace
} // namespace zv
