// The viewer's activity list as a feed pass builds it from real-shaped rooms.
#include "core/matrix/social/social_feed_notifications.h"
#include "tests/core/matrix/social/feed_test_rooms.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace zv;
using namespace zv::socialfeed;
using namespace zv::socialfeed::test;
using nlohmann::json;

namespace {

struct NotificationCase
{
    const char* label;
    std::function<void(RoomBuilder&)> events;
    QStringList expected;
    // Ids the pass deletes (deleted comments, takedowns).
    QStringList deleted = {};
};

void PrintTo(const NotificationCase& c, std::ostream* os)
{
    *os << c.label;
}

class FeedNotifications : public ::testing::TestWithParam<NotificationCase> {};

TEST_P(FeedNotifications, ListWhatConcernsTheViewerNewestFirst)
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, {{"content", "my post"}}, 1000);
    builder.post(u"$bp"_s, kAnn, {{"content", "another post"}}, 990);
    GetParam().events(builder);
    Pass pass(kAnn);
    pass.tables.viewerName = u"Ann Le"_s;
    for (const QString& id : GetParam().deleted)
        pass.tables.deletionSet.insert(id);
    pass.run({builder.build()});
    EXPECT_EQ(pass.notificationTypes(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FeedNotifications, ::testing::Values(
    NotificationCase{"the viewer's own reaction",
        [](RoomBuilder& b) { b.reaction(u"$r"_s, kAnn, u"$p"_s, u"👍"_s, 500); }, {}},
    NotificationCase{"a colleague's two emotions",
        [](RoomBuilder& b) {
            b.reaction(u"$r1"_s, kBob, u"$p"_s, u"👍"_s, 500);
            b.reaction(u"$r2"_s, kBob, u"$p"_s, u"❤️"_s, 400);
        },
        {u"reaction:$r2"_s, u"reaction:$r1"_s}},
    NotificationCase{"votes and event answers are no emotions",
        [](RoomBuilder& b) {
            b.reaction(u"$v"_s, kBob, u"$p"_s, u"📊_opt_0"_s, 500);
            b.reaction(u"$e"_s, kBob, u"$p"_s, u"📅_rsvp_going"_s, 400);
        },
        {}},
    NotificationCase{"a comment on the viewer's post",
        [](RoomBuilder& b) { b.comment(u"$c"_s, kBob, u"$p"_s, u"nice"_s, 500); }, {u"comment:$c"_s}},
    NotificationCase{"an emotion on the viewer's comment",
        [](RoomBuilder& b) {
            b.comment(u"$c"_s, kAnn, u"$p"_s, u"mine"_s, 600);
            b.reaction(u"$r"_s, kBob, u"$c"_s, u"😂"_s, 500, {{"post_id", "$p"}, {"comment_id", "$c"}});
        },
        {u"comment_reaction:$r"_s}},
    NotificationCase{"a reply to the viewer's comment that mentions her",
        [](RoomBuilder& b) {
            b.comment(u"$c"_s, kAnn, u"$p"_s, u"mine"_s, 600);
            b.comment(u"$r"_s, kBob, u"$p"_s, u"@ann see"_s, 500, {{"reply_to_author_id", "@ann:example.org"}});
            b.event(u"$r2"_s, u"app.social.comment"_s, kCat,
                {{"body", "agreed"}, {"im.vanu.comment", {{"post_id", "$p"}, {"content", "agreed"}}},
                    {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$p"}, {"m.in_reply_to", {{"event_id", "$c"}}}}}},
                400);
        },
        {u"reply:$r2"_s, u"mention:$r"_s}},
    NotificationCase{"a reply whose target is the post itself",
        [](RoomBuilder& b) {
            b.comment(u"$r"_s, kBob, u"$p"_s, u"hey"_s, 500,
                {{"reply_to_author_id", "@ann:example.org"}, {"post_author_id", "@cat:example.org"}});
        },
        {u"comment:$r"_s}},
    NotificationCase{"someone else's comment on someone else's post naming the viewer in capitals",
        [](RoomBuilder& b) {
            b.comment(u"$c"_s, kBob, u"$elsewhere"_s, u"ask @ANN"_s, 500, {{"post_author_id", "@cat:example.org"}});
        },
        {u"mention:$c"_s}},
    NotificationCase{"a comment naming the viewer's display name",
        [](RoomBuilder& b) {
            b.comment(u"$c"_s, kBob, u"$elsewhere"_s, u"hi @ann le!"_s, 500, {{"post_author_id", "@cat:example.org"}});
        },
        {u"mention:$c"_s}},
    NotificationCase{"a profile like, then an unlike",
        [](RoomBuilder& b) {
            b.event(u"$l1"_s, u"app.social.profile.like"_s, kBob,
                {{"app.social.profile.like", {{"target_user_id", "@ann:example.org"}, {"liked", true}}}}, 500);
            b.event(u"$l2"_s, u"app.social.profile.like"_s, kBob,
                {{"app.social.profile.like", {{"target_user_id", "@ann:example.org"}, {"liked", false}}}}, 400);
            b.event(u"$l3"_s, u"app.social.profile.like"_s, kCat,
                {{"app.social.profile.like", {{"target_user_id", "@ann:example.org"}, {"liked", true}}}}, 300);
        },
        {u"profile_like:profile_like:@cat:example.org"_s}},
    NotificationCase{"a deleted comment's notifications",
        [](RoomBuilder& b) {
            b.comment(u"$c"_s, kBob, u"$p"_s, u"nice"_s, 500);
            b.reaction(u"$r"_s, kBob, u"$bp"_s, u"👍"_s, 400);
        },
        {u"reaction:$r"_s}, {u"$c"_s}}),
    LabelName());

TEST(FeedNotificationItems, AReactionItemCarriesItsActorPreviewAndPost)
{
    RoomBuilder builder;
    builder.post(u"$p"_s, kAnn, {{"content", "<b>my</b> post"}}, 1000)
        .reaction(u"$r"_s, kBob, u"$p"_s, u"👍"_s, 500);
    Pass pass(kAnn);
    pass.people.cached[kBob] = u"Bob Tran"_s;
    pass.run({builder.build()});
    ASSERT_EQ(pass.tables.notifications.size(), 1u);
    const SocialNotificationItem& item = pass.tables.notifications[0];
    EXPECT_EQ(item.postId, u"$p"_s);
    EXPECT_EQ(item.commentId, std::nullopt);
    EXPECT_EQ(item.actorName, u"Bob Tran"_s);
    EXPECT_EQ(item.previewText, u"<b>my</b> post"_s);
    EXPECT_EQ(item.emoji, u"👍"_s);
    EXPECT_EQ(item.roomId, u"!wall:example.org"_s);
    EXPECT_FALSE(item.groupName.has_value());
    EXPECT_FALSE(item.isRead);
    EXPECT_EQ(item.createdAt.microsecondsSinceEpoch(), (kNowMs - 500'000) * 1000);
}

} // namespace
