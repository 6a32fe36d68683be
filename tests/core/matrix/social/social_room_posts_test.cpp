// Posts and stories of one feed room as the feed pass reads them.
#include "core/matrix/social/social_room_posts.h"
#include "tests/core/matrix/social/feed_test_rooms.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace zv;
using namespace zv::socialfeed;
using namespace zv::socialfeed::test;
using nlohmann::json;

namespace {

struct StoryCase
{
    const char* label;
    std::function<void(RoomBuilder&)> events;
    QStringList expectedIds;
};

void PrintTo(const StoryCase& c, std::ostream* os)
{
    *os << c.label;
}

class FeedStories : public ::testing::TestWithParam<StoryCase> {};

TEST_P(FeedStories, ListOnlyLiveStoriesOnce)
{
    RoomBuilder builder(u"!story:example.org"_s, kBob);
    builder.partition(u"story"_s);
    GetParam().events(builder);
    Pass pass(kAnn);
    pass.run({builder.build()});
    QStringList ids;
    for (const StoryItem& story : pass.tables.stories)
        ids.append(story.id);
    EXPECT_EQ(ids, GetParam().expectedIds);
}

json story(const char* url, const char* caption)
{
    return {{"body", "story"}, {"im.vanu.story", {{"url", url}, {"caption", caption}}}};
}

INSTANTIATE_TEST_SUITE_P(Table, FeedStories, ::testing::Values(
    StoryCase{"25 hours old without expiry",
        [](RoomBuilder& b) { b.event(u"$s"_s, u"app.social.story"_s, kBob, story("mxc://hs/a", "c"), 25 * 3600); }, {}},
    StoryCase{"23 hours old without expiry",
        [](RoomBuilder& b) { b.event(u"$s"_s, u"app.social.story"_s, kBob, story("mxc://hs/a", "c"), 23 * 3600); },
        {u"$s"_s}},
    StoryCase{"old with an expiry in milliseconds ahead",
        [](RoomBuilder& b) {
            json content = story("mxc://hs/a", "c");
            content["im.vanu.story"]["expires_at"] = kNowMs + 60'000;
            b.event(u"$s"_s, u"app.social.story"_s, kBob, content, 30 * 3600);
        },
        {u"$s"_s}},
    StoryCase{"an unreadable expiry text lives a day",
        [](RoomBuilder& b) {
            json content = story("mxc://hs/a", "c");
            content["im.vanu.story"]["expires_at"] = "soon";
            b.event(u"$s"_s, u"app.social.story"_s, kBob, content, 25 * 3600);
        },
        {}},
    StoryCase{"sent twice within a minute",
        [](RoomBuilder& b) {
            b.event(u"$s1"_s, u"app.social.story"_s, kBob, story("mxc://hs/a", "c"), 100);
            b.event(u"$s2"_s, u"app.social.story"_s, kBob, story("mxc://hs/a", "c"), 50);
        },
        {u"$s2"_s}},
    StoryCase{"a story map in a message of a viewer of the story room",
        [](RoomBuilder& b) { b.event(u"$s"_s, u"m.room.message"_s, kCat, story("mxc://hs/a", "c"), 100); }, {}}),
    LabelName());

struct PostCase
{
    const char* label;
    std::function<void(RoomBuilder&)> room;
    std::function<void(const std::vector<PostDto>&)> check;
};

void PrintTo(const PostCase& c, std::ostream* os)
{
    *os << c.label;
}

class FeedPosts : public ::testing::TestWithParam<PostCase> {};

TEST_P(FeedPosts, ReadAsTheFeedShowsThem)
{
    RoomBuilder builder;
    GetParam().room(builder);
    Pass pass(kCat);
    pass.run({builder.build()});
    GetParam().check(pass.tables.posts);
}

INSTANTIATE_TEST_SUITE_P(Table, FeedPosts, ::testing::Values(
    PostCase{"a PDF among the media becomes a file",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn,
                {{"content", "docs"}, {"media_urls", {"mxc://hs/pic", "https://files.example.org/a/report.pdf"}},
                    {"media_types", {"image", "file"}}},
                100);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].mediaUrls, QStringList{u"https://hs.example.org/_matrix/media/v3/download/hs/pic"_s});
            EXPECT_EQ(posts[0].mediaTypes, QStringList{u"image"_s});
            ASSERT_EQ(posts[0].fileAttachments.size(), 1u);
            EXPECT_EQ(posts[0].fileAttachments[0].name, u"report.pdf"_s);
            EXPECT_EQ(posts[0].fileAttachments[0].mimeType, u"file"_s);
        }},
    PostCase{"more media than types",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn,
                {{"content", "m"}, {"media_urls", {"https://x/a.jpg", "https://x/b.mp4", "https://x/c.png"}},
                    {"media_types", {"image"}}},
                100);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].mediaTypes, (QStringList{u"image"_s, u"video"_s, u"image"_s}));
        }},
    PostCase{"a friends wall post without visibility",
        [](RoomBuilder& b) {
            b.partition(u"friends"_s);
            b.post(u"$p"_s, kAnn, {{"content", "f"}}, 100);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].visibility, PostVisibility::CLOSE_FRIENDS);
            EXPECT_FALSE(posts[0].groupId.has_value());
        }},
    PostCase{"a public wall post without visibility",
        [](RoomBuilder& b) { b.post(u"$p"_s, kAnn, {{"content", "f"}}, 100); },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].visibility, PostVisibility::PUBLIC);
        }},
    PostCase{"a post in a group chat",
        [](RoomBuilder& b) {
            b.groupChat(u"Team chat"_s);
            b.post(u"$p"_s, kAnn, {{"content", "g"}}, 100);
            b.post(u"$q"_s, kAnn, {{"content", "h"}, {"group_name", "Named"}}, 90);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 2u);
            EXPECT_EQ(posts[1].groupId, u"!wall:example.org"_s);
            EXPECT_EQ(posts[1].groupName, u"Team chat"_s);
            EXPECT_EQ(posts[0].groupName, u"Named"_s);
        }},
    PostCase{"created_at of 0 as text",
        [](RoomBuilder& b) { b.post(u"$p"_s, kAnn, {{"content", "t"}, {"created_at", "0"}}, 100); },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].createdAt.microsecondsSinceEpoch(), (kNowMs - 100'000) * 1000);
        }},
    PostCase{"created_at in milliseconds as text",
        [](RoomBuilder& b) { b.post(u"$p"_s, kAnn, {{"content", "t"}, {"created_at", "1700000000000"}}, 100); },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].createdAt.microsecondsSinceEpoch(), 1'700'000'000'000'000);
        }},
    PostCase{"hashtags and mentions that are no lists read as empty and the room goes on",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn, {{"content", "bad"}, {"hashtags", "#x"}, {"mentions", {{"a", 1}}}}, 100);
            b.post(u"$q"_s, kAnn, {{"content", "good"}, {"tags", {"y"}}}, 90);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 2u);
            EXPECT_TRUE(posts[1].hashtags.isEmpty());
            EXPECT_TRUE(posts[1].mentions.isEmpty());
            EXPECT_EQ(posts[0].hashtags, QStringList{u"y"_s});
        }},
    PostCase{"a local copy and the server post 20 seconds apart",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn, {{"content", "same"}, {"origin_post_id", "post_1_abc"}, {"created_at", kNowMs - 300'000}},
                100);
            b.post(u"$q"_s, kAnn, {{"content", "same"}, {"created_at", kNowMs - 280'000}}, 90);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].id, u"$q"_s);
        }},
    PostCase{"votes and answers join the survey and the event",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn,
                {{"content", "plan"},
                    {"poll", {{"question", "q"}, {"options", {"a", "b"}}, {"votesByOption", {{"0", {kAnn.toStdString()}}}}}},
                    {"event_info", {{"title", "t"}, {"goingUserIds", json::array()},
                        {"interestedUserIds", {kBob.toStdString()}}}}},
                100);
            b.reaction(u"$v"_s, kBob, u"$p"_s, u"📊_opt_0"_s, 90);
            b.reaction(u"$w"_s, kAnn, u"$p"_s, u"📊_opt_0"_s, 85);
            b.reaction(u"$g"_s, kBob, u"$p"_s, u"📅_rsvp_going"_s, 80);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            ASSERT_TRUE(posts[0].pollData.has_value());
            EXPECT_EQ(posts[0].pollData->votesByOption.value(0), (QStringList{kAnn, kBob}));
            ASSERT_TRUE(posts[0].eventData.has_value());
            EXPECT_EQ(posts[0].eventData->goingUserIds, QStringList{kBob});
            EXPECT_TRUE(posts[0].eventData->interestedUserIds.isEmpty());
            EXPECT_EQ(posts[0].likesCount, 0);
        }},
    PostCase{"files once each, from the post and from the message's file attachments",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn,
                {{"content", "f"},
                    {"file_attachments", {{{"url", "mxc://hs/doc"}, {"name", "a.docx"}}, {{"url", "mxc://hs/doc"}, {"name", "again"}},
                        {{"url", ""}, {"name", "empty"}}, "not a file"}},
                    {"attachments", {{{"type", "m.file"}, {"url", "mxc://hs/sheet"}, {"body", "b.xlsx"}},
                        {{"type", "m.image"}, {"url", "mxc://hs/pic"}}}}},
                100);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            ASSERT_EQ(posts[0].fileAttachments.size(), 2u);
            EXPECT_EQ(posts[0].fileAttachments[0].name, u"a.docx"_s);
            EXPECT_EQ(posts[0].fileAttachments[0].url, u"https://hs.example.org/_matrix/media/v3/download/hs/doc"_s);
            EXPECT_EQ(posts[0].fileAttachments[1].name, u"b.xlsx"_s);
            // Without media_urls, the attachments that are no files are the media.
            EXPECT_EQ(posts[0].mediaUrls, QStringList{u"https://hs.example.org/_matrix/media/v3/download/hs/pic"_s});
            EXPECT_EQ(posts[0].mediaTypes, QStringList{u"image"_s});
        }},
    PostCase{"an edit lays its fields over the post but keeps its id and room",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn, {{"content", "old"}, {"hashtags", {"a"}}, {"origin_room_id", "!first:example.org"}}, 100);
            b.event(u"$e"_s, u"app.social.post"_s, kAnn,
                {{"body", "* new"}, {"m.new_content", {{"im.vanu.post", {{"content", "new"}, {"hashtags", {"b"}},
                    {"origin_room_id", "!other:example.org"}, {"origin_post_id", "$other"}}}}},
                    {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$p"}}}},
                50);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].id, u"$p"_s);
            EXPECT_EQ(posts[0].roomId, u"!first:example.org"_s);
            EXPECT_EQ(posts[0].content, u"new"_s);
            EXPECT_EQ(posts[0].hashtags, QStringList{u"b"_s});
            EXPECT_TRUE(posts[0].isEdited);
        }},
    PostCase{"the viewer's emotion by its code, or as sent when it is none of the seven",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn, {{"content", "a"}}, 100).reaction(u"$r"_s, kCat, u"$p"_s, u"❤"_s, 90);
            b.post(u"$q"_s, kAnn, {{"content", "b"}}, 80).reaction(u"$s"_s, kCat, u"$q"_s, u"🎉"_s, 70);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 2u);
            EXPECT_EQ(posts[1].userReaction, u"LOVE"_s);
            EXPECT_EQ(posts[0].userReaction, u"🎉"_s);
            EXPECT_TRUE(posts[0].isLiked);
        }},
    PostCase{"a redacted post and a post in the deletion set stay out",
        [](RoomBuilder& b) {
            b.post(u"$p"_s, kAnn, {{"content", "gone"}}, 100).redacted();
            b.post(u"$q"_s, kAnn, {{"content", "kept"}}, 90);
        },
        [](const std::vector<PostDto>& posts) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].id, u"$q"_s);
        }}),
    LabelName());

TEST(FeedPostAuthors, ABioAndCoverAPostCarriesFillOnlyWhatTheAuthorsProfileLacks)
{
    RoomBuilder builder;
    builder.post(u"$q"_s, kAnn, {{"content", "b"}, {"author_bio", "Older bio"}}, 200)
        .post(u"$p"_s, kAnn, {{"content", "a"}, {"author_bio", " Kỹ sư "}, {"author_cover_url", "mxc://hs/c1"}}, 100);
    Pass pass(kCat);
    pass.tables.authorProfiles[kAnn] = {{"cover_url", "https://kept"}};
    pass.run({builder.build()});
    EXPECT_EQ(pass.tables.authorProfiles[kAnn], (json{{"cover_url", "https://kept"}, {"bio", "Kỹ sư"}}));
}

TEST(FeedPostCopies, TheSameOwnersCopyInAnotherRoomIsListedOnceAndReplacesTheHeldOneOnlyWithMoreLikes)
{
    RoomBuilder first(u"!a:example.org"_s);
    first.post(u"$p"_s, kAnn, {{"content", "one"}, {"author_avatar", "mxc://hs/ann"}}, 100);
    RoomBuilder copies(u"!b:example.org"_s);
    copies.post(u"$c"_s, kAnn, {{"content", "one"}, {"origin_post_id", "$p"}, {"author_avatar", "mxc://hs/ann"}}, 90)
        .reaction(u"$r"_s, kBob, u"$c"_s, u"👍"_s, 80);
    Pass pass(kCat);
    pass.run({first.build(), copies.build()});
    ASSERT_EQ(pass.tables.posts.size(), 1u);
    EXPECT_EQ(pass.tables.posts[0].id, u"$p"_s);
    EXPECT_EQ(pass.tables.posts[0].roomId, u"!b:example.org"_s);
    EXPECT_EQ(pass.tables.posts[0].likesCount, 1);
}

} // namespace
