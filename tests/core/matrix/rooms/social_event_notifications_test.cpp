// The decision on the social network's events without a server: which posts, comments, reactions and profile
// likes concern the user under which switches, and the key, title, body and route of each; the post routes;
// the bounded set of announced keys; and the social rules they rest on.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/social_event_notifications.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_event_rules.h"
#include "core/matrix/social/social_room_directory.h"
#include "platform/matrix/model/event.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::social_notifications_test {
namespace {

using test::runTask;
using Notifications = SocialEventNotifications;
const QString kMe = u"@me:hs"_s;
const QString kLan = u"@lan:hs"_s;

// What the social side knows of the user: the people followed, the preferences, own posts and comments.
class KnownSocial final : public SocialRoomDirectory
{
public:
    bool isSocialRoom(const matrix::Room&) const override { return false; }
    const QSet<QString>& globalDeactivatedUsers() const override { return none_; }
    const QSet<QString>& globalBannedSocialUsers() const override { return none_; }
    std::optional<nlohmann::json> globalUserExtendedProfile(const QString&) const override { return std::nullopt; }
    std::optional<nlohmann::json> globalDeactivatedUserDetails(const QString&) const override { return std::nullopt; }
    bool isFollowingUser(const QString& userId) const override { return following.contains(userId); }
    std::optional<nlohmann::json> getPreference(const QString& key) const override
    {
        const auto found = preferences.find(key.toStdString());
        if (found == preferences.end() || found->is_null())
            return std::nullopt;
        return *found;
    }
    std::vector<SocialPostRef> loadPersonalPostsFromAccountData() const override { return ownPosts; }
    std::vector<SocialCommentRef> loadCommentsFromAccountData() const override { return comments; }

    QSet<QString> following;
    nlohmann::json preferences = nlohmann::json::object();
    std::vector<SocialPostRef> ownPosts;
    std::vector<SocialCommentRef> comments;

private:
    QSet<QString> none_;
};

Notifications::Context baseContext()
{
    Notifications::Context context;
    context.ownUserId = kMe;
    context.ownLocalpart = u"me"_s;
    context.ownDisplayName = u"Minh Anh"_s;
    context.roomId = u"!wall:hs"_s;
    context.actorName = u"Lan"_s;
    context.groupName = u"Nhóm A"_s;
    context.social = std::make_shared<KnownSocial>();
    return context;
}

std::shared_ptr<KnownSocial> socialOf(Notifications::Context& context)
{
    auto social = std::make_shared<KnownSocial>();
    context.social = social;
    return social;
}

// One event through the decision: the room's events to look up are given as {"<id>": {type, sender, content}}.
struct SocialCase
{
    const char* name;
    const char* type;
    const char* content;
    const char* roomEvents = "{}";
    void (*adjust)(Notifications::Context&) = nullptr;
    // Expected: none when `kind` is null.
    const char* kind = nullptr;
    const char* key = "";
    const char* title = "";
    const char* body = "";
    const char* route = "";
};

class SocialDecisions : public ::testing::TestWithParam<SocialCase> {};

TEST_P(SocialDecisions, GiveKeyTitleBodyAndRoute)
{
    const auto& c = GetParam();
    Notifications::Context context = baseContext();
    if (c.adjust)
        c.adjust(context);
    const auto roomEvents = std::make_shared<nlohmann::json>(nlohmann::json::parse(c.roomEvents));
    Notifications::EventLookup lookup = [roomEvents](QString id) -> QCoro::Task<std::optional<matrix::Event>> {
        const auto found = roomEvents->find(id.toStdString());
        if (found == roomEvents->end())
            co_return std::nullopt;
        nlohmann::json event = *found;
        event["event_id"] = id.toStdString();
        event["origin_server_ts"] = 1;
        co_return matrix::Event(event);
    };
    const auto decision = runTask(Notifications::decide(QString::fromUtf8(c.type), nlohmann::json::parse(c.content),
        kLan, u"$ev"_s, context, lookup));
    if (!c.kind) {
        EXPECT_FALSE(decision) << decision->body.toStdString();
        return;
    }
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(decision->key, QString::fromUtf8(c.key));
    EXPECT_EQ(decision->title, QString::fromUtf8(c.title));
    EXPECT_EQ(decision->body, QString::fromUtf8(c.body));
    EXPECT_EQ(decision->route, QString::fromUtf8(c.route));
}

INSTANTIATE_TEST_SUITE_P(Posts, SocialDecisions, ::testing::Values(
    SocialCase{"FollowedAuthorsNewPost", "app.social.post", R"({"content":"  Xin chào mọi người "})", "{}",
        [](Notifications::Context& c) { socialOf(c)->following = {kLan}; },
        "post", "post:$ev", "Dadu vu • Nhóm A", "Lan vừa đăng một bài viết mới: \"Xin chào mọi người\"",
        "/posts/%24ev?roomId=%21wall%3Ahs"},
    SocialCase{"LongTextCutAtSixty", "app.social.post", R"({"body":"0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij"})", "{}",
        [](Notifications::Context& c) { socialOf(c)->following = {kLan}; c.groupName.reset(); },
        "post", "post:$ev", "Dadu vu • Lan",
        "Lan vừa đăng một bài viết mới: \"0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij...\"",
        "/posts/%24ev?roomId=%21wall%3Ahs"},
    SocialCase{"NewPostsSwitchOff", "app.social.post", R"({"content":"x"})", "{}",
        [](Notifications::Context& c) { socialOf(c)->following = {kLan}; c.settings.enableSocialNewPosts = false; }},
    SocialCase{"NewPostsPreferenceOff", "app.social.post", R"({"content":"x"})", "{}",
        [](Notifications::Context& c) {
            auto social = socialOf(c);
            social->following = {kLan};
            social->preferences["notify_new_posts"] = false;
        }},
    SocialCase{"AuthorNotFollowed", "app.social.post", R"({"content":"x"})"},
    SocialCase{"MentionInInnerPostWithOrigin", "m.room.message",
        R"({"body":"x","im.vanu.post":{"content":"Chào @ME nhé","origin_post_id":" p1 ","origin_room_id":"!feed:hs","group_name":"Phòng KT"}})",
        "{}", nullptr, "mention", "post:p1", "Dadu vu • Phòng KT",
        "Lan đã nhắc đến bạn trong một bài viết: \"Chào @ME nhé\"", "/posts/p1?roomId=%21feed%3Ahs"},
    SocialCase{"MentionByMatrixMentionsAndEmptyText", "app.social.post", R"({"m.mentions":{"user_ids":["@me:hs"]}})",
        "{}", nullptr, "mention", "post:$ev", "Dadu vu • Nhóm A", "Lan đã nhắc đến bạn trong một bài viết",
        "/posts/%24ev?roomId=%21wall%3Ahs"},
    SocialCase{"MentionByDisplayName", "app.social.post", R"({"content":"cảm ơn @minh anh"})", "{}", nullptr,
        "mention", "post:$ev", "Dadu vu • Nhóm A", "Lan đã nhắc đến bạn trong một bài viết: \"cảm ơn @minh anh\"",
        "/posts/%24ev?roomId=%21wall%3Ahs"},
    SocialCase{"MentionWithMentionsSwitchOffAndNotFollowed", "app.social.post", R"({"content":"@me"})", "{}",
        [](Notifications::Context& c) { c.settings.enableMentions = false; }},
    SocialCase{"MentionSwitchOffFallsBackToNewPost", "app.social.post", R"({"content":"@me"})", "{}",
        [](Notifications::Context& c) { socialOf(c)->following = {kLan}; c.settings.enableSocialMentions = false; },
        "post", "post:$ev", "Dadu vu • Nhóm A", "Lan vừa đăng một bài viết mới: \"@me\"",
        "/posts/%24ev?roomId=%21wall%3Ahs"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Comments, SocialDecisions, ::testing::Values(
    SocialCase{"OnMyPost", "app.social.comment", R"({"content":"Hay quá","post_id":"$post","post_author_id":"@me:hs"})",
        "{}", nullptr, "comment", "comment:$ev", "Dadu vu • Nhóm A",
        "Lan đã bình luận về bài viết của bạn: \"Hay quá\"", "/posts/%24post?roomId=%21wall%3Ahs&commentId=%24ev"},
    // A payload cannot make another's post the user's: the room holds the post from Hoa.
    SocialCase{"ClaimedMyPostButTheRoomSaysHoas", "app.social.comment",
        R"({"content":"Hay quá","post_id":"$post","post_author_id":"@me:hs"})",
        R"({"$post":{"type":"app.social.post","sender":"@hoa:hs","content":{"content":"x"}}})"},
    SocialCase{"ClaimedMyCommentButTheRoomSaysHoas", "app.social.comment",
        R"({"content":"ok","post_id":"$post","post_author_id":"@hoa:hs","reply_to_comment_id":"$c1","reply_to_author_id":"@me:hs"})",
        R"({"$c1":{"type":"app.social.comment","sender":"@hoa:hs","content":{"content":"x"}}})"},
    SocialCase{"ReplyToMyCommentWithOnlyAnImage", "m.room.message",
        R"({"body":"","im.vanu.comment":{"image_url":"mxc://hs/img","post_id":"$post","reply_to_comment_id":"$c1","post_author_id":"@hoa:hs","origin_comment_id":"c2"}})",
        "{}", [](Notifications::Context& c) { socialOf(c)->comments = {{u"$c1"_s, kMe}}; },
        "reply", "comment:c2", "Dadu vu • Nhóm A", "Lan đã phản hồi bình luận của bạn [Hình ảnh]",
        "/posts/%24post?roomId=%21wall%3Ahs&commentId=c2"},
    SocialCase{"ReplyTargetFoundInTheRoom", "app.social.comment",
        R"({"content":"đúng","m.relates_to":{"event_id":"$post","m.in_reply_to":{"event_id":"$c1"}}})",
        R"({"$post":{"type":"app.social.post","sender":"@hoa:hs","content":{}},"$c1":{"type":"app.social.comment","sender":"@me:hs","content":{}}})",
        nullptr, "reply", "comment:$ev", "Dadu vu • Nhóm A", "Lan đã phản hồi bình luận của bạn: \"đúng\"",
        "/posts/%24post?roomId=%21wall%3Ahs&commentId=%24ev"},
    SocialCase{"MentionOnAnothersPost", "app.social.comment",
        R"({"content":"@Me ơi xem nè","post_id":"$post","post_author_id":"@hoa:hs"})", "{}", nullptr,
        "mention", "comment:$ev", "Dadu vu • Nhóm A", "Lan đã nhắc đến bạn trong một bình luận: \"@Me ơi xem nè\"",
        "/posts/%24post?roomId=%21wall%3Ahs&commentId=%24ev"},
    SocialCase{"MentionOnAnothersPostWithMentionsOff", "app.social.comment",
        R"({"content":"@me xem","post_id":"$post","post_author_id":"@hoa:hs"})", "{}",
        [](Notifications::Context& c) { c.settings.enableSocialMentions = false; }},
    SocialCase{"OnMyPostWithCommentsOff", "app.social.comment",
        R"({"content":"x","post_id":"$post","post_author_id":"@me:hs"})", "{}",
        [](Notifications::Context& c) { c.settings.enableSocialComments = false; }},
    SocialCase{"MentionOnMyPostWithCommentsOff", "app.social.comment",
        R"({"content":"@me x","post_id":"$post","post_author_id":"@me:hs"})", "{}",
        [](Notifications::Context& c) { c.settings.enableSocialComments = false; },
        "mention", "comment:$ev", "Dadu vu • Nhóm A", "Lan đã nhắc đến bạn trong một bình luận: \"@me x\"",
        "/posts/%24post?roomId=%21wall%3Ahs&commentId=%24ev"},
    SocialCase{"ThreadReplyOnMyWallCutAtEighty", "m.room.message",
        R"({"body":"0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij","m.relates_to":{"rel_type":"m.thread","event_id":"$post"}})",
        "{}", [](Notifications::Context& c) { c.wallOwner = kMe; c.groupName.reset(); },
        "comment", "comment:$ev", "Dadu vu • Lan",
        "Lan đã bình luận về bài viết của bạn: \"0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij...\"",
        "/posts/%24post?roomId=%21wall%3Ahs&commentId=%24ev"},
    // A friend's post on the user's wall: the wall's owner hears of its comments.
    SocialCase{"OnAFriendsPostOnMyWall", "app.social.comment", R"({"content":"x","post_id":"$post"})",
        R"({"$post":{"type":"app.social.post","sender":"@hoa:hs","content":{}}})",
        [](Notifications::Context& c) { c.wallOwner = kMe; }, "comment", "comment:$ev", "Dadu vu • Nhóm A",
        "Lan đã bình luận về bài viết của bạn: \"x\"", "/posts/%24post?roomId=%21wall%3Ahs&commentId=%24ev"},
    SocialCase{"PostAuthorFromMyPostsInAccountData", "app.social.comment", R"({"content":"x","post_id":"p5"})",
        "{}", [](Notifications::Context& c) { socialOf(c)->ownPosts = {{u"p5"_s}}; },
        "comment", "comment:$ev", "Dadu vu • Nhóm A", "Lan đã bình luận về bài viết của bạn: \"x\"",
        "/posts/p5?roomId=%21wall%3Ahs&commentId=%24ev"},
    SocialCase{"OnAnothersPostNotMentioned", "app.social.comment", R"({"content":"x","post_id":"$post"})",
        R"({"$post":{"type":"app.social.post","sender":"@hoa:hs","content":{}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Reactions, SocialDecisions, ::testing::Values(
    SocialCase{"ToMyPost", "m.reaction", R"({"m.relates_to":{"rel_type":"m.annotation","event_id":"$post","key":"👍"}})",
        R"({"$post":{"type":"app.social.post","sender":"@me:hs","content":{"content":"x"}}})", nullptr,
        "reaction", "reaction:@lan:hs:$post::👍", "Dadu vu • Nhóm A", "Lan đã bày tỏ cảm xúc 👍 về bài viết của bạn",
        "/posts/%24post?roomId=%21wall%3Ahs"},
    SocialCase{"ToMyCopiedPostRoutesToTheOrigin", "m.reaction",
        R"({"m.relates_to":{"rel_type":"m.annotation","event_id":"$copy","key":"😂"}})",
        R"({"$copy":{"type":"m.room.message","sender":"@me:hs","content":{"im.vanu.post":{"origin_post_id":"p9"}}}})",
        nullptr, "reaction", "reaction:@lan:hs:p9::😂", "Dadu vu • Nhóm A",
        "Lan đã bày tỏ cảm xúc 😂 về bài viết của bạn", "/posts/p9?roomId=%21wall%3Ahs"},
    SocialCase{"ToMyComment", "m.reaction", R"({"m.relates_to":{"rel_type":"m.annotation","event_id":"$c1","key":"❤️"}})",
        R"({"$c1":{"type":"app.social.comment","sender":"@me:hs","content":{"post_id":"$post","origin_comment_id":"c9"}}})",
        nullptr, "comment_reaction", "reaction:@lan:hs:$post:c9:❤️", "Dadu vu • Nhóm A",
        "Lan đã bày tỏ cảm xúc ❤️ về bình luận của bạn", "/posts/%24post?roomId=%21wall%3Ahs&commentId=c9"},
    SocialCase{"PollVoteKey", "m.reaction", R"({"m.relates_to":{"event_id":"$post","key":"📊_opt_1"}})",
        R"({"$post":{"type":"app.social.post","sender":"@me:hs","content":{}}})"},
    SocialCase{"RsvpKey", "m.reaction", R"({"m.relates_to":{"event_id":"$post","key":"📅_rsvp_yes"}})",
        R"({"$post":{"type":"app.social.post","sender":"@me:hs","content":{}}})"},
    SocialCase{"ReactionsOff", "m.reaction", R"({"m.relates_to":{"event_id":"$post","key":"👍"}})",
        R"({"$post":{"type":"app.social.post","sender":"@me:hs","content":{}}})",
        [](Notifications::Context& c) { c.settings.enableSocialReactions = false; }},
    SocialCase{"UnknownTargetOfMyPostsInAccountData", "m.reaction", R"({"m.relates_to":{"event_id":"$gone","key":"👍"}})",
        "{}", [](Notifications::Context& c) { socialOf(c)->ownPosts = {{u"$gone"_s}}; c.socialFeedRoom = true; },
        "reaction", "reaction:@lan:hs:$gone::👍", "Dadu vu • Nhóm A", "Lan đã bày tỏ cảm xúc 👍 về bài viết của bạn",
        "/posts/%24gone?roomId=%21wall%3Ahs"},
    SocialCase{"ToAPlainMessageOutsideTheFeed", "m.reaction", R"({"m.relates_to":{"event_id":"$msg","key":"👍"}})",
        R"({"$msg":{"type":"m.room.message","sender":"@me:hs","content":{"body":"x"}}})"},
    SocialCase{"ClaimedMineButTheRoomSaysHoas", "m.reaction",
        R"({"m.relates_to":{"event_id":"$post","key":"👍"},"target_author_id":"@me:hs","post_id":"$post"})",
        R"({"$post":{"type":"app.social.post","sender":"@hoa:hs","content":{}}})"},
    SocialCase{"KeyWithoutTarget", "m.reaction", R"({"m.relates_to":{"key":"👍"},"post_id":"p1","target_author_id":"@me:hs"})"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(ProfileLikes, SocialDecisions, ::testing::Values(
    SocialCase{"LikeOfMyProfile", "app.social.profile.like", R"({"target_user_id":" @me:hs ","liked":true})", "{}",
        nullptr, "profile_like", "profile_like:@lan:hs", "Dadu vu • Lan",
        "Lan đã yêu thích trang Dadu vu cá nhân của bạn ❤️", "/social-profile/%40lan%3Ahs"},
    SocialCase{"LikeInsideAMessageWithoutLikedFlag", "m.room.message",
        R"({"body":"x","app.social.profile.like":{"target_user_id":"@me:hs"}})", "{}", nullptr, "profile_like",
        "profile_like:@lan:hs", "Dadu vu • Lan", "Lan đã yêu thích trang Dadu vu cá nhân của bạn ❤️",
        "/social-profile/%40lan%3Ahs"},
    SocialCase{"Unlike", "app.social.profile.like", R"({"target_user_id":"@me:hs","liked":false})"},
    SocialCase{"LikeOfSomeoneElse", "app.social.profile.like", R"({"target_user_id":"@hoa:hs"})"},
    SocialCase{"LikeWithReactionsOff", "app.social.profile.like", R"({"target_user_id":"@me:hs"})", "{}",
        [](Notifications::Context& c) { c.settings.enableSocialReactions = false; }},
    SocialCase{"PlainMessage", "m.room.message", R"({"body":"@me hi"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever they carry, these never alert.
INSTANTIATE_TEST_SUITE_P(NeverAnnounced, SocialDecisions, ::testing::Values(
    SocialCase{"EditOfAMentioningPost", "app.social.post",
        R"({"content":"@me","m.relates_to":{"rel_type":"m.replace","event_id":"$p"}})"},
    SocialCase{"EditOfACommentOnMyPost", "m.room.message",
        R"({"im.vanu.comment":{"content":"x","post_author_id":"@me:hs"},"m.relates_to":{"rel_type":"m.replace","event_id":"$c"}})"},
    SocialCase{"Story", "app.social.story", R"({"content":"@me"})"},
    SocialCase{"StoryPayloadInAPost", "app.social.post", R"({"content":"@me","im.vanu.story":{}})"},
    SocialCase{"MemberEvent", "m.room.member", R"({"membership":"join","app.social.profile.like":{"target_user_id":"@me:hs"}})"},
    SocialCase{"Redaction", "m.room.redaction", R"({"im.vanu.post":{"content":"@me"}})"},
    SocialCase{"StillEncrypted", "m.room.encrypted", R"({"algorithm":"m.megolm.v1.aes-sha2","im.vanu.post":{"content":"@me"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RouteCase
{
    const char* name;
    std::optional<QString> postId;
    std::optional<QString> commentId;
    std::optional<QString> roomId;
    const char* route;
};

class PostRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PostRoutes, NameThePostThenTheRoomAndTheComment)
{
    const auto& c = GetParam();
    EXPECT_EQ(Notifications::buildPostRoute(c.postId, c.commentId, c.roomId), QString::fromUtf8(c.route));
}

INSTANTIATE_TEST_SUITE_P(Table, PostRoutes, ::testing::Values(
    RouteCase{"NullText", u"null"_s, u"c1"_s, u"!r:hs"_s, "/feed"},
    RouteCase{"Missing", std::nullopt, std::nullopt, std::nullopt, "/feed"},
    RouteCase{"Blank", u"   "_s, std::nullopt, u"!r:hs"_s, "/feed"},
    RouteCase{"PostOnly", u" $p/1 "_s, u" "_s, u""_s, "/posts/%24p%2F1"},
    RouteCase{"RoomThenComment", u"p1"_s, u"$c 1"_s, u" !r:hs "_s, "/posts/p1?roomId=%21r%3Ahs&commentId=%24c+1"},
    RouteCase{"CommentWithoutRoom", u"p1"_s, u"c1"_s, std::nullopt, "/posts/p1?commentId=c1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotifiedSocialKeys, HoldTheLatestFiveHundredInArrivalOrderAndEmptyOnReset)
{
    MatrixService matrix{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl service{matrix};
    Notifications& social = service.socialNotifications();
    EXPECT_TRUE(social.markSocialEventNotified(u"post:first"_s));
    EXPECT_FALSE(social.markSocialEventNotified(u"post:first"_s));
    for (int i = 1; i < Notifications::kMaxNotifiedKeys; ++i)
        ASSERT_TRUE(social.markSocialEventNotified(u"comment:"_s + QString::number(i)));
    // Full: the first key is still known; one more pushes it out, and then it counts as new again.
    EXPECT_FALSE(social.markSocialEventNotified(u"post:first"_s));
    EXPECT_TRUE(social.markSocialEventNotified(u"comment:500"_s));
    EXPECT_FALSE(social.hasNotified(u"post:first"_s));
    EXPECT_TRUE(social.hasNotified(u"comment:1"_s));
    EXPECT_TRUE(social.markSocialEventNotified(u"post:first"_s));
    // That re-entry pushed out the next oldest.
    EXPECT_FALSE(social.hasNotified(u"comment:1"_s));

    service.resetForNewAccount(false);
    EXPECT_FALSE(social.hasNotified(u"comment:500"_s));
    EXPECT_TRUE(social.markSocialEventNotified(u"comment:500"_s));
}

struct LocalpartCase
{
    const char* id;
    const char* localpart;
};

class Localparts : public ::testing::TestWithParam<LocalpartCase> {};

TEST_P(Localparts, KeepTheSafeCharactersOfTheLocalpart)
{
    EXPECT_EQ(extractLocalpart(QString::fromUtf8(GetParam().id)), QString::fromUtf8(GetParam().localpart));
}

INSTANTIATE_TEST_SUITE_P(Table, Localparts, ::testing::Values(
    LocalpartCase{" @lan.nguyen_1=x-y:hs.vn ", "lan.nguyen_1=x-y"},
    LocalpartCase{"@a+b c:hs", "a_b_c"},
    LocalpartCase{"@:hs", "user"},
    LocalpartCase{"", "user"},
    LocalpartCase{"@hà:hs", "h_"}));

struct NotifyCase
{
    const char* name;
    const char* kind;
    const char* sender;
    std::optional<QString> target;
    std::optional<QString> replyTarget;
    const char* text;
    QStringList mentioned;
    bool notifies;
};

class SocialNotifyRule : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(SocialNotifyRule, ConcernsTheViewerOnly)
{
    const auto& c = GetParam();
    SocialNotifyQuery query;
    query.kind = QString::fromUtf8(c.kind);
    query.ownUserId = kMe;
    query.senderId = QString::fromUtf8(c.sender);
    query.targetAuthorId = c.target;
    query.replyToAuthorId = c.replyTarget;
    query.bodyText = QString::fromUtf8(c.text);
    query.mentionedUserIds = c.mentioned;
    query.myDisplayName = u"Minh"_s;
    EXPECT_EQ(shouldNotifySocialEvent(query), c.notifies);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialNotifyRule, ::testing::Values(
    NotifyCase{"OwnEvent", "comment", "@me:hs", kMe, std::nullopt, "", {}, false},
    NotifyCase{"CommentOnMyPost", "comment", "@lan:hs", kMe, std::nullopt, "", {}, true},
    NotifyCase{"CommentReplyingToMe", "comment", "@lan:hs", u"@hoa:hs"_s, kMe, "", {}, true},
    NotifyCase{"CommentMentionByLocalpartWithoutGivenOne", "comment", "@lan:hs", std::nullopt, std::nullopt, "hi @ME", {}, true},
    NotifyCase{"CommentMentionByName", "comment", "@lan:hs", std::nullopt, std::nullopt, "hi @minh", {}, true},
    NotifyCase{"CommentAboutOthers", "comment", "@lan:hs", u"@hoa:hs"_s, std::nullopt, "hi @hoa", {}, false},
    NotifyCase{"PostMentionList", "post", "@lan:hs", std::nullopt, std::nullopt, "", {kMe}, true},
    NotifyCase{"PostOwnIdInText", "post", "@lan:hs", std::nullopt, std::nullopt, "cc @me:hs", {}, true},
    NotifyCase{"PostNotMentioning", "post", "@lan:hs", kMe, std::nullopt, "hello", {}, false},
    NotifyCase{"ReactionToMine", "reaction", "@lan:hs", kMe, std::nullopt, "", {}, true},
    NotifyCase{"ReactionMentionIsNotEnough", "reaction", "@lan:hs", u"@hoa:hs"_s, std::nullopt, "@me", {kMe}, false},
    NotifyCase{"ProfileLikeOfMine", "profile_like", "@lan:hs", kMe, std::nullopt, "", {}, true},
    NotifyCase{"UnknownKind", "story", "@lan:hs", kMe, std::nullopt, "@me", {kMe}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::social_notifications_test
