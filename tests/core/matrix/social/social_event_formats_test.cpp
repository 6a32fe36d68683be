#include "core/matrix/social/social_event_formats.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;
using namespace zv;
using namespace zv::socialformats;

namespace {

// A UTC creation time keeps the goldens independent of the machine's time zone.
const MicroDateTime kCreated = *MicroDateTime::fromIso8601String(u"2026-12-28T09:15:00.123Z"_s);

PostContentInput photoPost()
{
    PostContentInput post;
    post.authorMatrixId = u"@ann:example.org"_s;
    post.authorDisplayName = u"Ann"_s;
    post.content = u"Chào cả nhà"_s;
    post.createdAt = kCreated;
    post.mediaUrls = {u"mxc://example.org/a"_s, u"mxc://example.org/b"_s};
    post.mentions = {u" @bob:example.org "_s, u"@ann:example.org"_s, u"@bob:example.org"_s, u"carol"_s};
    post.hashtags = {u"team"_s};
    post.visibility = PostVisibility::FOLLOWERS;
    return post;
}

TEST(SocialPostContent, WritesBothLayersKeyByKey)
{
    PostContentInput post = photoPost();
    post.fileAttachments = {{u"mxc://example.org/f"_s, u"kế hoạch.pdf"_s, 2048, u"application/pdf"_s}};
    post.groupId = u"!g:example.org"_s;
    EXPECT_EQ(buildPurePostContent(post).dump(),
        R"({"msgtype":"m.text","body":"Chào cả nhà","formatted_body":"Chào cả nhà","format":"org.matrix.custom.html",)"
        R"("attachments":[{"type":"m.image","url":"mxc://example.org/a","info":{"mimetype":"image/jpeg"}},)"
        R"({"type":"m.image","url":"mxc://example.org/b","info":{"mimetype":"image/jpeg"}},)"
        R"({"type":"m.file","url":"mxc://example.org/f","name":"kế hoạch.pdf","filename":"kế hoạch.pdf",)"
        R"("info":{"mimetype":"application/pdf","size":2048}}],"media_urls":["mxc://example.org/a","mxc://example.org/b"],)"
        R"("file_attachments":[{"url":"mxc://example.org/f","name":"kế hoạch.pdf","sizeBytes":2048,"mimeType":"application/pdf"}],)"
        R"("visibility":"friends_only","tags":["team"],"hashtags":["team"],)"
        R"("mentions":[" @bob:example.org ","@ann:example.org","@bob:example.org","carol"],)"
        R"("author_id":"@ann:example.org","author_name":"Ann","created_at":1798449300123,)"
        R"("created_at_iso":"2026-12-28T09:15:00.123Z","group_id":"!g:example.org",)"
        R"("m.mentions":{"user_ids":["@bob:example.org"]},)"
        R"("im.vanu.post":{"content":"Chào cả nhà","media_urls":["mxc://example.org/a","mxc://example.org/b"],)"
        R"("media_types":["image","image"],)"
        R"("file_attachments":[{"url":"mxc://example.org/f","name":"kế hoạch.pdf","sizeBytes":2048,"mimeType":"application/pdf"}],)"
        R"("location":null,"feeling":null,"hashtags":["team"],)"
        R"("mentions":[" @bob:example.org ","@ann:example.org","@bob:example.org","carol"],)"
        R"("author_id":"@ann:example.org","author_name":"Ann","author_avatar":null,"visibility":"FOLLOWERS",)"
        R"("created_at":"2026-12-28T09:15:00.123Z","group_id":"!g:example.org"}})");
}

TEST(SocialPostContent, OptionalPartsAppearOnlyWhenGiven)
{
    PostContentInput post = photoPost();
    post.mediaTypes = {u"video"_s};
    post.mentions = {u"@ann:example.org"_s};
    post.location = u"Hà Nội"_s;
    post.authorBio = QString();
    post.authorCoverUrl = u"mxc://example.org/cover"_s;
    post.pollData = SocialPollData{u"Q"_s, {u"A"_s}, {}, false};
    const ordered_json content = buildPurePostContent(post);
    EXPECT_FALSE(content.contains("file_attachments"));
    EXPECT_FALSE(content[kPostKey].contains("file_attachments"));
    EXPECT_FALSE(content.contains("m.mentions"));
    EXPECT_FALSE(content.contains("media_types"));
    EXPECT_FALSE(content.contains("author_bio"));
    EXPECT_EQ(content["author_cover_url"], "mxc://example.org/cover");
    EXPECT_EQ(content["location"], "Hà Nội");
    EXPECT_FALSE(content.contains("feeling"));
    EXPECT_EQ(content["attachments"][0]["type"], "m.video");
    EXPECT_EQ(content["attachments"][0]["info"]["mimetype"], "video/mp4");
    EXPECT_EQ(content["attachments"][1]["type"], "m.image");
    EXPECT_EQ(content[kPostKey]["media_types"].dump(), R"(["video"])");
    EXPECT_EQ(content["poll"].dump(), R"({"question":"Q","options":["A"],"votesByOption":{},"allowMultiple":false})");
}

TEST(SocialPostContent, TheNestedVisibilityIsExactAndTheOuterWordAloneIsCoarser)
{
    struct Case
    {
        PostVisibility visibility;
        const char* wire;
        PostVisibility outerOnly;
    };
    for (const Case& c : {Case{PostVisibility::PUBLIC, "public", PostVisibility::PUBLIC},
             Case{PostVisibility::FOLLOWERS, "friends_only", PostVisibility::CLOSE_FRIENDS},
             Case{PostVisibility::CLOSE_FRIENDS, "friends_only", PostVisibility::CLOSE_FRIENDS},
             Case{PostVisibility::PRIVATE, "direct", PostVisibility::ONLY_ME},
             Case{PostVisibility::ONLY_ME, "direct", PostVisibility::ONLY_ME}}) {
        PostContentInput post = photoPost();
        post.visibility = c.visibility;
        json content = json::parse(buildPurePostContent(post).dump());
        EXPECT_EQ(content["visibility"], c.wire);
        const auto readBack = [](const json& merged) {
            return postvisibility::fromPureMatrix(
                QString::fromStdString(merged.value("visibility", std::string())));
        };
        EXPECT_EQ(readBack(extractPostData(content)), c.visibility);
        content.erase(kPostKey);
        EXPECT_EQ(readBack(extractPostData(content)), c.outerOnly);
    }
}

CommentContentInput replyToComment()
{
    CommentContentInput comment;
    comment.authorMatrixId = u"@bob:example.org"_s;
    comment.authorDisplayName = u"Bob"_s;
    comment.createdAt = kCreated;
    comment.postId = u"$post"_s;
    comment.replyToAuthorName = u"Ann"_s;
    comment.replyToCommentId = u"$c1"_s;
    comment.content = u"Đồng ý @carol"_s;
    comment.mentions = {u" @carol:example.org"_s, u""_s, u"@carol:example.org"_s, u"@bob:example.org"_s};
    comment.postAuthorId = u"@ann:example.org"_s;
    comment.replyToAuthorId = u"@ann:example.org"_s;
    return comment;
}

TEST(SocialCommentContent, WritesBothLayersAndAThreadRelation)
{
    EXPECT_EQ(buildPureCommentContent(replyToComment()).dump(),
        R"({"msgtype":"m.text","body":"Đồng ý @carol","content":"Đồng ý @carol","post_id":"$post",)"
        R"("reply_to_author_name":"Ann","reply_to_comment_id":"$c1","post_author_id":"@ann:example.org",)"
        R"("reply_to_author_id":"@ann:example.org","mentions":["@carol:example.org","@bob:example.org"],)"
        R"("author_id":"@bob:example.org","author_name":"Bob","created_at":1798449300123,)"
        R"("m.mentions":{"user_ids":["@ann:example.org","@carol:example.org"]},)"
        R"("m.relates_to":{"rel_type":"m.thread","event_id":"$post","is_falling_back":true,"m.in_reply_to":{"event_id":"$c1"}},)"
        R"("im.vanu.comment":{"post_id":"$post","content":"Đồng ý @carol","image_url":null,"reply_to_author_name":"Ann",)"
        R"("reply_to_comment_id":"$c1","post_author_id":"@ann:example.org","reply_to_author_id":"@ann:example.org",)"
        R"("mentions":["@carol:example.org","@bob:example.org"],"author_id":"@bob:example.org","author_name":"Bob",)"
        R"("author_avatar":null,"created_at":"2026-12-28T09:15:00.123Z"}})");
}

TEST(SocialCommentContent, LocalIdsAndTheCommentersOwnIdsChangeTheRelationAndTheNotifyList)
{
    CommentContentInput onLocalPost = replyToComment();
    onLocalPost.postId = u"post_1766900000000_abc"_s;
    EXPECT_FALSE(buildPureCommentContent(onLocalPost).contains("m.relates_to"));

    CommentContentInput toLocalComment = replyToComment();
    toLocalComment.replyToCommentId = u"comment_local"_s;
    EXPECT_EQ(buildPureCommentContent(toLocalComment)["m.relates_to"]["m.in_reply_to"]["event_id"], "$post");

    CommentContentInput ownThread = replyToComment();
    ownThread.postAuthorId = u"@bob:example.org"_s;
    ownThread.replyToAuthorId = u"@bob:example.org"_s;
    ownThread.mentions.clear();
    const ordered_json content = buildPureCommentContent(ownThread);
    EXPECT_FALSE(content.contains("m.mentions"));
    EXPECT_FALSE(content.contains("mentions"));
}

TEST(SocialCommentContent, EditsAndMirrorCopiesKeepTheContentAndChangeTheRelation)
{
    CommentContentInput edited = replyToComment();
    edited.content = u"Sửa lại"_s;
    edited.mentions.clear();
    edited.postAuthorId.reset();
    edited.replyToAuthorId.reset();
    const ordered_json fresh = buildPureCommentContent(edited);
    const ordered_json edit = buildCommentEditContent(fresh, u"$c2"_s);
    EXPECT_EQ(edit["body"], "* Sửa lại");
    EXPECT_EQ(edit["m.relates_to"].dump(), R"({"rel_type":"m.replace","event_id":"$c2"})");
    EXPECT_EQ(edit["m.new_content"], fresh);
    EXPECT_EQ(edit["m.new_content"]["m.relates_to"]["rel_type"], "m.thread");

    const ordered_json mirror = buildMirrorCommentContent(fresh, u"$post"_s, u"$c2"_s);
    EXPECT_EQ(mirror["origin_comment_id"], "$c2");
    EXPECT_EQ(mirror[kCommentKey]["origin_comment_id"], "$c2");
    EXPECT_EQ(mirror[kCommentKey]["post_id"], "$post");
}

TEST(SocialPostContent, AnEditCarriesTheNewContentAndMergesItIntoTheEditedNestedMap)
{
    PostContentInput post = photoPost();
    post.content = u"Đã sửa"_s;
    post.pollData = SocialPollData{u"Q"_s, {u"A"_s, u"B"_s}, {}, false};
    ordered_json fresh = buildPurePostContent(post);
    fresh["updated_at"] = "2026-12-28T10:00:00.000Z";
    const json previous = json::parse(R"({"content": "Cũ", "visibility": "FOLLOWERS", "origin_post_id": "$o",
        "file_attachments": [{"url": "mxc://x/old"}]})");
    const ordered_json edit = buildPostEditContent(fresh, previous, u"$post"_s);
    EXPECT_EQ(edit["body"], "* Đã sửa");
    EXPECT_EQ(edit["formatted_body"], "Đã sửa");
    EXPECT_EQ(edit["m.new_content"], fresh);
    EXPECT_EQ(edit["m.relates_to"].dump(), R"({"rel_type":"m.replace","event_id":"$post"})");
    const ordered_json& nested = edit[kPostKey];
    EXPECT_EQ(nested["content"], "Đã sửa");
    EXPECT_EQ(nested["origin_post_id"], "$o");
    EXPECT_EQ(nested["file_attachments"], ordered_json::array());
    EXPECT_EQ(nested["updated_at"], "2026-12-28T10:00:00.000Z");
    EXPECT_EQ(nested["poll"]["options"].dump(), R"(["A","B"])");
    EXPECT_TRUE(nested["location"].is_null());
    EXPECT_EQ(buildPostEditContent(fresh, std::nullopt, u"$post"_s)[kPostKey]["content"], "Đã sửa");
}

TEST(SocialStoryContent, ExpiresADayLaterAndWritesAnEmptyCaptionOutsideAndNullInside)
{
    StoryContentInput story{std::nullopt, u"@ann:example.org"_s, u"Ann"_s, std::nullopt, kCreated, u"m.image"_s,
        u"mxc://example.org/s"_s};
    EXPECT_EQ(buildPureStoryContent(story).dump(),
        R"({"msgtype":"m.text","body":"[Story 24h] ","media_type":"m.image","url":"mxc://example.org/s",)"
        R"("media_url":"mxc://example.org/s","caption":"","background_color":"#1E1E2E","author_id":"@ann:example.org",)"
        R"("author_name":"Ann","created_at":1798449300123,"expires_at":1798535700123,)"
        R"("expires_at_iso":"2026-12-29T09:15:00.123Z","im.vanu.story":{"media_url":"mxc://example.org/s",)"
        R"("caption":null,"author_id":"@ann:example.org","author_name":"Ann","author_avatar":null,)"
        R"("created_at":"2026-12-28T09:15:00.123Z","expires_at":"2026-12-29T09:15:00.123Z"}})");
}

TEST(SocialReactions, ControlKeysCarryNoTargetsAndReadBackOnlyWhenWellFormed)
{
    EXPECT_EQ(buildReactionContent(u"$p"_s, u"👍"_s, u"@ann:x"_s, u"$p"_s, QString()).dump(),
        R"({"m.relates_to":{"rel_type":"m.annotation","event_id":"$p","key":"👍"},"target_author_id":"@ann:x","post_id":"$p"})");
    EXPECT_EQ(buildReactionContent(u"$p"_s, buildPollVoteKey(2), u"@ann:x"_s).dump(),
        R"({"m.relates_to":{"rel_type":"m.annotation","event_id":"$p","key":"📊_opt_2"}})");
    EXPECT_EQ(pollVoteOption(buildPollVoteKey(12)), 12);
    EXPECT_EQ(pollVoteOption(u"📊_opt_x"_s), std::nullopt);
    EXPECT_EQ(eventRsvpStatus(buildEventRsvpKey(u"going"_s)), u"going"_s);
    EXPECT_EQ(eventRsvpStatus(u"📅_rsvp_maybe"_s), std::nullopt);
    EXPECT_EQ(eventRsvpStatus(u"👍"_s), std::nullopt);
}

TEST(SocialNotices, RecordsAreNestedAndRepeatedAndReadBackWithTheirGapsFilled)
{
    ordered_json report = ordered_json::object();
    report["id"] = "rpt_1";
    report["post_id"] = "$p";
    report["reason"] = "spam";
    const ordered_json content = buildModerationReportContent(report, u"$p"_s, u"spam"_s);
    EXPECT_EQ(content.dump(),
        R"({"msgtype":"m.notice","body":"[MODERATION_REPORT] $p: spam","im.vanu.moderation.report":{"id":"rpt_1","post_id":"$p","reason":"spam"},"id":"rpt_1","post_id":"$p","reason":"spam"})");

    const json bare = readModerationReport(json::parse(R"({"body": "x"})"), u"$ev"_s, u"@r:x"_s, u"R"_s,
        u"2026-12-28T09:00:00.000Z"_s);
    EXPECT_EQ(bare["id"], "$ev");
    EXPECT_EQ(bare["reporter_id"], "@r:x");
    EXPECT_EQ(bare["status"], "PENDING");
    EXPECT_EQ(bare["post_id"], "");
    const json nested = readModerationReport(json::parse(content.dump()), u"$ev"_s, u"@r:x"_s, u"R"_s, u"t"_s);
    EXPECT_EQ(nested["id"], "rpt_1");

    const json action = readAdminAction(json::parse(R"({"app.social.admin.action": {"action": "ban_user"}})"),
        u"@admin:x"_s, u"t"_s);
    EXPECT_EQ(action["actor_id"], "@admin:x");
    EXPECT_EQ(action["timestamp"], "t");
    ordered_json record = ordered_json::object();
    record["action"] = "ban_user";
    EXPECT_EQ(buildAdminActionContent(record, u"cấm @b:x"_s)["body"], "[ADMIN_GOVERNANCE] cấm @b:x");
}

TEST(SocialProfileLikes, ReadNestedOrFlatAndOnlyAnExplicitFalseUnlikes)
{
    const auto nested = readProfileLike(
        json::parse(R"({"app.social.profile.like": {"target_user_id": "@ann:x", "liked": false}})"), u"@bob:x"_s);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->actorId, u"@bob:x"_s);
    EXPECT_FALSE(nested->liked);
    const auto flat = readProfileLike(json::parse(R"({"target_user_id": "@ann:x", "actor_id": "@c:x",
        "liked": "false", "actor_name": "C"})"), u"@bob:x"_s);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->actorId, u"@c:x"_s);
    EXPECT_TRUE(flat->liked);
    EXPECT_EQ(flat->actorName, u"C"_s);
    EXPECT_FALSE(readProfileLike(json::parse(R"({"liked": true})"), u"@bob:x"_s));
}

struct ClassifyCase
{
    const char* name;
    const char* type;
    const char* content;
    bool post;
    bool comment;
    bool story;
};

class SocialEventClassifiers : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(SocialEventClassifiers, TellPostsCommentsAndStories)
{
    const ClassifyCase& c = GetParam();
    const json content = json::parse(c.content);
    const QString type = QString::fromLatin1(c.type);
    EXPECT_EQ(isPostEvent(type, content), c.post);
    EXPECT_EQ(isCommentEvent(type, content), c.comment);
    EXPECT_EQ(isStoryEvent(type, content), c.story);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialEventClassifiers,
    ::testing::Values(ClassifyCase{"PostByType", "app.social.post", "{}", true, false, false},
        ClassifyCase{"PostByNestedKey", "m.room.message", R"({"im.vanu.post": {}})", true, false, false},
        ClassifyCase{"CommentByType", "app.social.comment", "{}", false, true, false},
        ClassifyCase{"ThreadedMessageIsAComment", "m.room.message",
            R"({"m.relates_to": {"rel_type": "m.thread", "event_id": "$root"}})", false, true, false},
        ClassifyCase{"ReplyIsNoComment", "m.room.message",
            R"({"m.relates_to": {"m.in_reply_to": {"event_id": "$x"}}})", false, false, false},
        ClassifyCase{"StoryByNestedKey", "m.room.message", R"({"im.vanu.story": 1})", false, false, true},
        ClassifyCase{"PostAndComment", "app.social.post", R"({"im.vanu.comment": {}})", true, true, false},
        ClassifyCase{"ContentNoObject", "m.room.message", "[]", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocialMergedData, TheNestedMapWinsAndAnythingElseIsAPlainCopy)
{
    const json content = json::parse(R"({"body": "outer", "content": "outer", "created_at": 5,
        "im.vanu.comment": {"content": "inner", "created_at": "2026-01-01T00:00:00.000"}})");
    const json merged = extractCommentData(content);
    EXPECT_EQ(merged["content"], "inner");
    EXPECT_EQ(merged["body"], "outer");
    EXPECT_EQ(merged["created_at"], "2026-01-01T00:00:00.000");
    EXPECT_EQ(extractPostData(json::parse(R"({"im.vanu.post": "x", "body": "b"})")),
        json::parse(R"({"im.vanu.post": "x", "body": "b"})"));
}

} // namespace
