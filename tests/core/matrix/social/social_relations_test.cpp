// The relations of one feed room: comment roots, emotions, votes and event answers, edits and comments, over
// rooms of real-shaped events; and the events the walks must not believe.
#include "core/matrix/social/social_relations.h"
#include "tests/core/matrix/social/feed_test_rooms.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace zv;
using namespace zv::socialfeed;
using namespace zv::socialfeed::test;
using nlohmann::json;

namespace {

json postBody(const char* text)
{
    return {{"content", text}, {"author_name", "Ann"}};
}

// -- comment roots --

struct RootCase
{
    const char* label;
    std::function<void(RoomBuilder&)> events;
    const char* comment;
    std::optional<const char*> root;
};

void PrintTo(const RootCase& c, std::ostream* os)
{
    *os << c.label;
}

class CommentRoots : public ::testing::TestWithParam<RootCase> {};

TEST_P(CommentRoots, LeadEachCommentToItsPost)
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, postBody("hello"), 600);
    GetParam().events(builder);
    const FeedRoom room = builder.build();
    FeedPassTables pass;
    FeedRoomTables tables = buildRoomTables(room, pass);
    resolveCommentRoots(room, tables);
    const QString comment = QString::fromUtf8(GetParam().comment);
    if (GetParam().root)
        EXPECT_EQ(tables.commentRoots.value(comment), QString::fromUtf8(*GetParam().root));
    else
        EXPECT_FALSE(tables.commentRoots.contains(comment));
}

json replyTo(const char* relation, const char* replyTarget)
{
    return {{"msgtype", "m.text"}, {"body", "r"}, {"im.vanu.comment", {{"content", "r"}}},
        {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", relation},
            {"m.in_reply_to", {{"event_id", replyTarget}}}}}};
}

INSTANTIATE_TEST_SUITE_P(Table, CommentRoots, ::testing::Values(
    RootCase{"post_id", [](RoomBuilder& b) { b.comment(u"$c"_s, kBob, u"$p"_s, u"hi"_s, 500); }, "$c", "$p"},
    RootCase{"a reply through a comment",
        [](RoomBuilder& b) {
            b.event(u"$c1"_s, u"app.social.comment"_s, kBob, replyTo("$elsewhere", "$p"), 500);
            b.event(u"$c2"_s, u"app.social.comment"_s, kCat, replyTo("$gone", "$c1"), 400);
        },
        "$c2", "$p"},
    RootCase{"a loop of replies falls back to the relation",
        [](RoomBuilder& b) {
            b.event(u"$c1"_s, u"app.social.comment"_s, kBob, replyTo("$far", "$c2"), 500);
            b.event(u"$c2"_s, u"app.social.comment"_s, kCat, replyTo("$far", "$c1"), 400);
        },
        "$c2", "$far"},
    RootCase{"a thread message on no post",
        [](RoomBuilder& b) {
            b.event(u"$t"_s, u"m.room.message"_s, kBob,
                {{"msgtype", "m.text"}, {"body", "t"}, {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$chat"}}}},
                500);
        },
        "$t", std::nullopt},
    RootCase{"a thread message on a post",
        [](RoomBuilder& b) {
            b.event(u"$t"_s, u"m.room.message"_s, kBob,
                {{"msgtype", "m.text"}, {"body", "t"}, {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$p"}}}},
                500);
        },
        "$t", "$p"},
    RootCase{"a copy's post is its origin",
        [](RoomBuilder& b) {
            b.post(u"$copy"_s, kAnn, {{"content", "again"}, {"origin_post_id", "$first"}}, 550);
            b.comment(u"$c"_s, kBob, u"$copy"_s, u"hi"_s, 500);
            b.event(u"$t"_s, u"m.room.message"_s, kBob,
                {{"body", "t"}, {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$copy"}}}}, 400);
        },
        "$t", "$first"}),
    LabelName());

// -- emotions, votes and event answers --

TEST(FeedReactions, EachUserCountsOnceWithTheNewestEmotionAndAVoterOncePerOption)
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, postBody("poll"), 900)
        .reaction(u"$r1"_s, kBob, u"$p"_s, u"👍"_s, 800)
        .reaction(u"$r2"_s, kBob, u"$p"_s, u"❤️"_s, 700)
        .reaction(u"$r3"_s, kCat, u"$p"_s, u"👍"_s, 650)
        .reaction(u"$r4"_s, kAnn, u"$p"_s, u"😂"_s, 640)
        .reaction(u"$r5"_s, kAnn, u"$p"_s, u"😮"_s, 630)
        .redacted()
        .reaction(u"$v1"_s, kBob, u"$p"_s, u"📊_opt_1"_s, 600)
        .reaction(u"$v2"_s, kBob, u"$p"_s, u"📊_opt_1"_s, 590)
        .reaction(u"$v3"_s, kCat, u"$p"_s, u"📊_opt_0"_s, 580)
        .reaction(u"$v4"_s, kCat, u"$p"_s, u"📊_opt_x"_s, 570)
        .reaction(u"$e1"_s, kBob, u"$p"_s, u"📅_rsvp_going"_s, 560)
        .reaction(u"$e2"_s, kCat, u"$p"_s, u"📅_rsvp_interested"_s, 550)
        .reaction(u"$e3"_s, kCat, u"$p"_s, u"📅_rsvp_maybe"_s, 540);
    Pass pass(kAnn);
    pass.run({builder.build()});

    const QMap<QString, qint64> expected{{u"❤️"_s, 1}, {u"👍"_s, 1}, {u"😂"_s, 1}};
    EXPECT_EQ(pass.tables.reactionTallies.value(u"$p"_s), expected);
    EXPECT_EQ(pass.tables.reactionsByUser.value(u"$p"_s).value(kBob), u"❤️"_s);
    EXPECT_EQ(pass.tables.ownReactions.value(u"$p"_s), u"😂"_s);
    const QMap<int, QStringList> votes{{0, {kCat}}, {1, {kBob}}};
    EXPECT_EQ(pass.tables.pollVotes.value(u"$p"_s), votes);
    EXPECT_EQ(pass.tables.eventReplies.value(u"$p"_s).going, QStringList{kBob});
    EXPECT_EQ(pass.tables.eventReplies.value(u"$p"_s).interested, QStringList{kCat});
    const PostDto* post = pass.post(u"$p"_s);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->likesCount, 3);
    EXPECT_TRUE(post->isLiked);
    EXPECT_EQ(post->userReaction, u"HAHA"_s);
    EXPECT_EQ(pass.tables.postReactors.value(u"$p"_s).size(), 3);
}

TEST(FeedReactions, AReactionToAPostOfAnotherRoomCountsOnlyWithAPostIdAndNoCommentId)
{
    RoomBuilder other(u"!other:example.org"_s, kBob);
    other.reaction(u"$r1"_s, kCat, u"$far"_s, u"👍"_s, 100, {{"post_id", "$far"}})
        .reaction(u"$r2"_s, kCat, u"$farc"_s, u"👍"_s, 90, {{"post_id", "$far"}, {"comment_id", "$farc"}})
        .reaction(u"$r3"_s, kBob, u"$nowhere"_s, u"👍"_s, 80);
    Pass pass(kAnn);
    pass.run({other.build()});
    EXPECT_EQ(pass.tables.reactionTallies.value(u"$far"_s).value(u"👍"_s), 1);
    EXPECT_EQ(pass.tables.reactionTallies.value(u"$farc"_s).value(u"👍"_s), 1);
    EXPECT_FALSE(pass.tables.reactionTallies.contains(u"$nowhere"_s));
}

// -- edits and comments --

TEST(FeedEdits, TheNewestEditOfItsAuthorChangesThePostAndTheComment)
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, postBody("first"), 900)
        .comment(u"$c"_s, kBob, u"$p"_s, u"nice"_s, 800)
        .event(u"$pe2"_s, u"app.social.post"_s, kAnn,
            {{"body", "* later"}, {"m.new_content", {{"im.vanu.post", {{"content", "later"}}}}},
                {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$p"}}}},
            500)
        .event(u"$pe1"_s, u"app.social.post"_s, kAnn,
            {{"body", "* sooner"}, {"m.new_content", {{"im.vanu.post", {{"content", "sooner"}}}}},
                {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$p"}}}},
            700)
        .event(u"$ce"_s, u"app.social.comment"_s, kBob,
            {{"body", "* nicer"}, {"m.new_content", {{"im.vanu.comment", {{"content", "nicer"}}}}},
                {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$c"}}}},
            600);
    Pass pass(kCat);
    pass.run({builder.build()});
    const PostDto* post = pass.post(u"$p"_s);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->content, u"later"_s);
    EXPECT_TRUE(post->isEdited);
    EXPECT_EQ(post->updatedAt.microsecondsSinceEpoch(), (kNowMs - 500'000) * 1000);
    EXPECT_EQ(post->id, u"$p"_s);
    ASSERT_EQ(pass.tables.commentsByPost.value(u"$p"_s).size(), 1u);
    const PostComment comment = pass.tables.commentsByPost.value(u"$p"_s).front();
    EXPECT_EQ(comment.content, u"nicer"_s);
    EXPECT_TRUE(comment.isEdited);
    EXPECT_EQ(post->commentsCount, 1);
}

TEST(FeedDeletions, ARedactedCommentAndItsCopiesByTheSameSenderGoWithTheirNotifications)
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, postBody("mine"), 900)
        .comment(u"$c"_s, kBob, u"$p"_s, u"gone soon"_s, 800, {{"origin_comment_id", "$first-comment"}})
        .comment(u"$d"_s, kBob, u"$p"_s, u"also gone"_s, 790)
        .redacted()
        .comment(u"$e"_s, kCat, u"$p"_s, u"stays"_s, 780)
        .redaction(u"$x"_s, kBob, u"$c"_s, 700);
    RoomBuilder mirror(u"!bob:example.org"_s, kBob);
    mirror.comment(u"$m"_s, kBob, u"$p"_s, u"gone soon"_s, 795, {{"origin_comment_id", "$first-comment"}});
    Pass pass(kAnn);
    // The mirror's room is read first.
    pass.run({mirror.build(), builder.build()});
    const auto comments = pass.tables.commentsByPost.value(u"$p"_s);
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].id, u"$e"_s);
    EXPECT_EQ(pass.notificationTypes(), QStringList{u"comment:$e"_s});
}

TEST(FeedComments, ACopySentTwiceWithinFiveSecondsIsListedOnceAndTakesTheViewersReaction)
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, postBody("first"), 900)
        .comment(u"$c1"_s, kBob, u"$p"_s, u"same"_s, 800)
        .comment(u"$c2"_s, kBob, u"$p"_s, u"same"_s, 796, {{"author_avatar", "mxc://hs/bob"}})
        .comment(u"$c3"_s, kBob, u"$p"_s, u"same"_s, 700)
        .reaction(u"$r"_s, kAnn, u"$c3"_s, u"😂"_s, 600, {{"post_id", "$p"}, {"comment_id", "$c3"}});
    Pass pass(kAnn);
    pass.run({builder.build()});
    const auto comments = pass.tables.commentsByPost.value(u"$p"_s);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].id, u"$c3"_s);
    EXPECT_EQ(comments[0].userReaction, ReactionType::haha);
    EXPECT_EQ(comments[0].likesCount, 1);
    EXPECT_EQ(comments[1].id, u"$c2"_s);
    EXPECT_TRUE(comments[1].authorAvatar.has_value());
}

// -- what the walks do not believe --

struct ForgeryCase
{
    const char* label;
    // Builds the rooms of the pass.
    std::function<std::vector<FeedRoom>()> rooms;
    // Checks what the pass built.
    std::function<void(const Pass&)> check;
};

void PrintTo(const ForgeryCase& c, std::ostream* os)
{
    *os << c.label;
}

class FeedForgeries : public ::testing::TestWithParam<ForgeryCase> {};

TEST_P(FeedForgeries, GiveNoItemTallyOrNotification)
{
    Pass pass(kAnn);
    pass.run(GetParam().rooms());
    GetParam().check(pass);
}

FeedRoom annWall()
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, postBody("mine"), 900);
    return builder.build();
}

INSTANTIATE_TEST_SUITE_P(Table, FeedForgeries, ::testing::Values(
    ForgeryCase{"a commenter's comment carrying a post map",
        [] {
            RoomBuilder b;
            b.post(u"$p"_s, kAnn, postBody("mine"), 900)
                .event(u"$f"_s, u"app.social.comment"_s, kBob,
                    {{"body", "x"}, {"im.vanu.post", {{"content", "forged post @ann"}}}, {"im.vanu.comment",
                        {{"post_id", "$p"}, {"content", "x"}}}},
                    800);
            return std::vector<FeedRoom>{b.build()};
        },
        [](const Pass& p) {
            EXPECT_EQ(p.postIds(), QStringList{u"$p"_s});
            EXPECT_EQ(p.notificationTypes(), QStringList{u"comment:$f"_s});
        }},
    ForgeryCase{"a friend's encrypted post in the friends wall",
        [] {
            RoomBuilder b(u"!friends:example.org"_s);
            b.partition(u"friends"_s)
                .event(u"$f"_s, u"app.social.post"_s, kBob, {{"body", "x"}, {"im.vanu.post", {{"content", "@ann hi"}}}},
                    800, true);
            return std::vector<FeedRoom>{b.build()};
        },
        [](const Pass& p) {
            EXPECT_TRUE(p.tables.posts.empty());
            EXPECT_TRUE(p.tables.notifications.empty());
        }},
    ForgeryCase{"the owner's encrypted post in the friends wall is believed",
        [] {
            RoomBuilder b(u"!friends:example.org"_s, kBob);
            b.partition(u"friends"_s)
                .event(u"$f"_s, u"app.social.post"_s, kBob, {{"body", "x"}, {"im.vanu.post", {{"content", "@ann hi"}}}},
                    800, true);
            return std::vector<FeedRoom>{b.build()};
        },
        [](const Pass& p) {
            ASSERT_EQ(p.postIds(), QStringList{u"$f"_s});
            EXPECT_EQ(p.tables.posts[0].visibility, PostVisibility::CLOSE_FRIENDS);
            EXPECT_EQ(p.notificationTypes(), QStringList{u"mention:$f"_s});
        }},
    ForgeryCase{"a reaction carrying a story map",
        [] {
            RoomBuilder b;
            b.post(u"$p"_s, kAnn, postBody("mine"), 900)
                .reaction(u"$s"_s, kBob, u"$p"_s, u"👍"_s, 800, {{"im.vanu.story", {{"url", "mxc://hs/s"}}}});
            return std::vector<FeedRoom>{b.build()};
        },
        [](const Pass& p) {
            EXPECT_TRUE(p.tables.stories.empty());
            EXPECT_EQ(p.tables.reactionTallies.value(u"$p"_s).value(u"👍"_s), 1);
        }},
    ForgeryCase{"an edit of the owner's post by a member",
        [] {
            RoomBuilder b;
            b.post(u"$p"_s, kAnn, postBody("mine"), 900)
                .event(u"$e"_s, u"app.social.comment"_s, kBob,
                    {{"body", "* owned"}, {"m.new_content", {{"im.vanu.post", {{"content", "owned"}}}}},
                        {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$p"}}}},
                    800)
                .comment(u"$c"_s, kAnn, u"$p"_s, u"own comment"_s, 700)
                .event(u"$ce"_s, u"app.social.comment"_s, kBob,
                    {{"body", "* changed"}, {"m.new_content", {{"content", "changed"}}},
                        {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$c"}}}},
                    600);
            return std::vector<FeedRoom>{b.build()};
        },
        [](const Pass& p) {
            ASSERT_NE(p.post(u"$p"_s), nullptr);
            EXPECT_EQ(p.post(u"$p"_s)->content, u"mine"_s);
            EXPECT_FALSE(p.post(u"$p"_s)->isEdited);
            ASSERT_EQ(p.tables.commentsByPost.value(u"$p"_s).size(), 1u);
            EXPECT_EQ(p.tables.commentsByPost.value(u"$p"_s)[0].content, u"own comment"_s);
        }},
    ForgeryCase{"a copy naming another sender's post as its origin",
        [] {
            RoomBuilder bob(u"!bob:example.org"_s, kBob);
            bob.post(u"$h"_s, kBob, {{"content", "hijack"}, {"origin_post_id", "$p"}}, 800)
                .reaction(u"$r"_s, kCat, u"$h"_s, u"👍"_s, 700);
            // Bob's room comes first, before Ann's wall holds her post.
            return std::vector<FeedRoom>{bob.build(), annWall()};
        },
        [](const Pass& p) {
            ASSERT_NE(p.post(u"$p"_s), nullptr);
            EXPECT_EQ(p.post(u"$p"_s)->content, u"mine"_s);
            EXPECT_EQ(p.post(u"$p"_s)->likesCount, 0);
            ASSERT_NE(p.post(u"$h"_s), nullptr);
            EXPECT_EQ(p.post(u"$h"_s)->likesCount, 1);
            EXPECT_TRUE(p.tables.notifications.empty());
        }},
    ForgeryCase{"a comment copy naming another sender's comment as its origin",
        [] {
            RoomBuilder b;
            b.post(u"$p"_s, kAnn, postBody("mine"), 900)
                .comment(u"$c"_s, kCat, u"$p"_s, u"cat's"_s, 800)
                .comment(u"$h"_s, kBob, u"$p"_s, u"bob's"_s, 700, {{"origin_comment_id", "$c"}});
            return std::vector<FeedRoom>{b.build()};
        },
        [](const Pass& p) {
            const auto comments = p.tables.commentsByPost.value(u"$p"_s);
            ASSERT_EQ(comments.size(), 2u);
            EXPECT_EQ(comments[0].id, u"$h"_s);
            EXPECT_EQ(comments[1].id, u"$c"_s);
        }},
    ForgeryCase{"a redaction in another room naming the owner's post",
        [] {
            RoomBuilder bob(u"!bob:example.org"_s, kBob);
            bob.redaction(u"$x"_s, kBob, u"$p"_s, 800);
            return std::vector<FeedRoom>{bob.build(), annWall()};
        },
        [](const Pass& p) {
            EXPECT_EQ(p.postIds(), QStringList{u"$p"_s});
            EXPECT_TRUE(p.tables.deletionSet.isEmpty());
        }},
    ForgeryCase{"a copy of a redacted post by another sender stays",
        [] {
            RoomBuilder ann;
            ann.post(u"$p"_s, kAnn, postBody("mine"), 900)
                .post(u"$copy"_s, kAnn, {{"content", "again"}, {"origin_post_id", "$first"}}, 850)
                .redaction(u"$x"_s, kAnn, u"$copy"_s, 800)
                .redaction(u"$y"_s, kAnn, u"$c"_s, 790);
            RoomBuilder cat(u"!cat:example.org"_s, kCat);
            cat.post(u"$other"_s, kCat, {{"content", "cat's"}, {"origin_post_id", "$first"}}, 700)
                .comment(u"$c2"_s, kBob, u"$other"_s, u"kept"_s, 600);
            return std::vector<FeedRoom>{ann.build(), cat.build()};
        },
        [](const Pass& p) {
            // Ann's copy and its origin go; Cat's post may not claim Ann's origin, so it stays under its own id.
            EXPECT_EQ(p.postIds(), (QStringList{u"$p"_s, u"$other"_s}));
            EXPECT_TRUE(p.tables.deletionSet.contains(u"$first"_s));
            EXPECT_EQ(p.tables.commentsByPost.value(u"$other"_s).size(), 1u);
        }},
    ForgeryCase{"a profile like naming another actor",
        [] {
            RoomBuilder b(u"!bob:example.org"_s, kBob);
            b.event(u"$l"_s, u"app.social.profile.like"_s, kBob,
                {{"app.social.profile.like", {{"target_user_id", "@ann:example.org"}, {"actor_id", "@cat:example.org"},
                    {"liked", true}}}},
                800);
            return std::vector<FeedRoom>{b.build()};
        },
        [](const Pass& p) {
            ASSERT_EQ(p.tables.notifications.size(), 1u);
            EXPECT_EQ(p.tables.notifications[0].id, u"profile_like:@bob:example.org"_s);
            EXPECT_EQ(p.tables.notifications[0].actorId, kBob);
        }}),
    LabelName());

} // namespace
