// The contents the client sends, compared as text: other clients and the application read them back as
// written, so the key order is part of the format.
#include "platform/matrix/api/event_content.h"

#include <gtest/gtest.h>

#include <string>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;
namespace content = matrix::content;

namespace {

std::string text(const ordered_json& json)
{
    return json.dump();
}

TEST(TextContent, WritesKeysInFixedOrderWithEmptyMentions)
{
    EXPECT_EQ(text(content::text(u"Hello"_s, u"Hello"_s, {})),
        R"({"msgtype":"m.text","body":"Hello","format":"org.matrix.custom.html","formatted_body":"Hello",)"
        R"("m.mentions":{}})");
}

TEST(TextContent, MentionsListUsersThenRoom)
{
    const content::Mentions mentions{{u"@minh:localhost"_s, u"@an:localhost"_s}, true};
    EXPECT_EQ(text(content::text(u"@room hi"_s, u"@room hi"_s, mentions)),
        R"({"msgtype":"m.text","body":"@room hi","format":"org.matrix.custom.html","formatted_body":"@room hi",)"
        R"("m.mentions":{"user_ids":["@minh:localhost","@an:localhost"],"room":true}})");
    EXPECT_EQ(text(content::Mentions{{}, true}.toJson()), R"({"room":true})");
}

TEST(TextContent, ExtraKeysOverwriteInPlaceAndNewOnesComeLast)
{
    const ordered_json extra = {{"im.vanu.poll", {{"question", "Q?"}}}, {"body", "replaced"}};
    EXPECT_EQ(text(content::text(u"b"_s, u"<b>b</b>"_s, {}, extra)),
        R"({"msgtype":"m.text","body":"replaced","format":"org.matrix.custom.html","formatted_body":"<b>b</b>",)"
        R"("m.mentions":{},"im.vanu.poll":{"question":"Q?"}})");
}

TEST(PlainContent, HasOnlyMsgtypeAndBodyBeforeExtras)
{
    EXPECT_EQ(text(content::plain(u"note"_s, u"m.notice"_s, ordered_json{{"x", 1}})),
        R"({"msgtype":"m.notice","body":"note","x":1})");
    EXPECT_EQ(text(content::location(u"Here"_s, u"geo:10.7769,106.7009"_s)),
        R"({"msgtype":"m.location","body":"Here","geo_uri":"geo:10.7769,106.7009"})");
}

TEST(EditContent, StarsBodiesAndCarriesNewContentAndReplaceRelation)
{
    const ordered_json replacement = content::text(u"hi @Minh"_s,
        u"hi <a href=\"https://matrix.to/#/@minh:localhost\">Minh</a>"_s, {{u"@minh:localhost"_s}, false});
    const ordered_json edit = content::edit(u"$original"_s, replacement);
    EXPECT_EQ(text(edit),
        R"({"msgtype":"m.text","body":"* hi @Minh","format":"org.matrix.custom.html",)"
        R"("formatted_body":"* hi <a href=\"https://matrix.to/#/@minh:localhost\">Minh</a>",)"
        R"("m.mentions":{"user_ids":["@minh:localhost"]},"m.new_content":)" + text(replacement) +
        R"(,"m.relates_to":{"rel_type":"m.replace","event_id":"$original"}})");
}

TEST(EditContent, PlainReplacementHasNoHtmlKeys)
{
    EXPECT_EQ(text(content::edit(u"$e"_s, content::plain(u"fixed"_s))),
        R"({"msgtype":"m.text","body":"* fixed","m.new_content":{"msgtype":"m.text","body":"fixed"},)"
        R"("m.relates_to":{"rel_type":"m.replace","event_id":"$e"}})");
}

const content::ReplyTarget kTarget{u"!room:localhost"_s, u"$parent:localhost"_s, u"@bob:localhost"_s,
    u"line one\nline <two>"_s, {}};

TEST(ReplyContent, QuotesThePlainTargetInBothBodies)
{
    const ordered_json reply = content::withReply(content::text(u"Sure"_s, u"<i>Sure</i>"_s, {}), kTarget);
    EXPECT_EQ(text(reply),
        R"({"msgtype":"m.text","body":"> <@bob:localhost> line one\n> line <two>\n\nSure",)"
        R"("format":"org.matrix.custom.html","formatted_body":"<mx-reply><blockquote>)"
        R"(<a href=\"https://matrix.to/#/!room:localhost/$parent:localhost\">In reply to</a> )"
        R"(<a href=\"https://matrix.to/#/@bob:localhost\">@bob:localhost</a><br>line one<br>line &lt;two&gt;)"
        R"(</blockquote></mx-reply><i>Sure</i>","m.mentions":{},)"
        R"("m.relates_to":{"m.in_reply_to":{"event_id":"$parent:localhost"}}})");
}

TEST(ReplyContent, DropsTheTargetsOwnFallbackSoQuotesDoNotNest)
{
    content::ReplyTarget target = kTarget;
    target.body = u"> <@carol:localhost> first\n\nsecond"_s;
    target.formattedBody = u"<mx-reply><blockquote>first</blockquote></mx-reply><b>second</b>"_s;
    const ordered_json reply = content::withReply(content::plain(u"third"_s), target);
    EXPECT_EQ(reply["body"], "> <@bob:localhost> second\n\nthird");
    EXPECT_EQ(reply["formatted_body"],
        "<mx-reply><blockquote><a href=\"https://matrix.to/#/!room:localhost/$parent:localhost\">In reply to</a> "
        "<a href=\"https://matrix.to/#/@bob:localhost\">@bob:localhost</a><br><b>second</b></blockquote></mx-reply>"
        "third");
    EXPECT_EQ(reply["format"], "org.matrix.custom.html");
}

TEST(ReplyContent, KeepsAnExistingRelationAndLeavesMediaBodiesAlone)
{
    ordered_json image = content::media({u"m.image"_s, u"a.png"_s, {u"mxc://localhost/abc"_s, nullptr}, {}, {}, {}});
    image["m.relates_to"] = content::threadRelation(u"$root"_s);
    const ordered_json reply = content::withReply(image, kTarget);
    EXPECT_EQ(reply["body"], "a.png");
    EXPECT_FALSE(reply.contains("formatted_body"));
    EXPECT_EQ(text(reply["m.relates_to"]),
        R"({"rel_type":"m.thread","event_id":"$root","is_falling_back":true,)"
        R"("m.in_reply_to":{"event_id":"$parent:localhost"}})");
}

struct FallbackCase {
    const char* body;
    const char* stripped;
};

class PlainReplyFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(PlainReplyFallback, StripsLeadingQuoteLinesAndOneBlankLine)
{
    EXPECT_EQ(content::stripPlainReplyFallback(QString::fromUtf8(GetParam().body)),
        QString::fromUtf8(GetParam().stripped));
}

INSTANTIATE_TEST_SUITE_P(Table, PlainReplyFallback, ::testing::Values(
    FallbackCase{"plain", "plain"},
    FallbackCase{"> <@a:x> q\n\nanswer", "answer"},
    FallbackCase{"> <@a:x> q\n> more\n\nanswer\n> not a fallback", "answer\n> not a fallback"},
    FallbackCase{">no space is no fallback", ">no space is no fallback"},
    FallbackCase{"> only a quote", ""}));

TEST(HtmlReplyFallback, RemovesOnlyALeadingBlock)
{
    EXPECT_EQ(content::stripHtmlReplyFallback(u"<mx-reply>q</mx-reply><p>a</p>"_s), u"<p>a</p>"_s);
    EXPECT_EQ(content::stripHtmlReplyFallback(u"<p>a</p><mx-reply>q</mx-reply>"_s),
        u"<p>a</p><mx-reply>q</mx-reply>"_s);
    EXPECT_EQ(content::stripHtmlReplyFallback(u"<mx-reply>unclosed"_s), u"<mx-reply>unclosed"_s);
}

TEST(ReactionContent, IsAnAnnotationWithExtrasAfterIt)
{
    EXPECT_EQ(text(content::reaction(u"$post"_s, u"👍"_s, ordered_json{{"target_author_id", "@a:x"}})),
        R"({"m.relates_to":{"rel_type":"m.annotation","event_id":"$post","key":"👍"},"target_author_id":"@a:x"})");
}

struct ThreadCase {
    std::optional<const char*> replyTo;
    const char* json;
};

class ThreadRelation : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadRelation, FallsBackToTheRootUnlessAnotherEventIsAnswered)
{
    const auto replyTo = GetParam().replyTo ? std::optional(QString::fromUtf8(*GetParam().replyTo)) : std::nullopt;
    EXPECT_EQ(text(content::threadRelation(u"$root"_s, replyTo)), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadRelation, ::testing::Values(
    ThreadCase{std::nullopt,
        R"({"rel_type":"m.thread","event_id":"$root","is_falling_back":true,"m.in_reply_to":{"event_id":"$root"}})"},
    ThreadCase{"$root",
        R"({"rel_type":"m.thread","event_id":"$root","is_falling_back":true,"m.in_reply_to":{"event_id":"$root"}})"},
    ThreadCase{"$other",
        R"({"rel_type":"m.thread","event_id":"$root","is_falling_back":false,)"
        R"("m.in_reply_to":{"event_id":"$other"}})"}));

TEST(MediaContent, WritesInfoAndThumbnailThenCaption)
{
    content::MediaMessage image;
    image.msgtype = u"m.image"_s;
    image.fileName = u"cat.jpg"_s;
    image.source.url = u"mxc://localhost/cat"_s;
    image.info = {u"image/jpeg"_s, 2048, 640, 480, std::nullopt};
    image.thumbnail = content::MediaSource{u"mxc://localhost/thumb"_s, nullptr};
    image.thumbnailInfo = content::MediaInfo{u"image/jpeg"_s, 100, 96, 72, std::nullopt};
    EXPECT_EQ(text(content::media(image, ordered_json{{"body", "A cat"}})),
        R"({"msgtype":"m.image","body":"A cat","filename":"cat.jpg","url":"mxc://localhost/cat",)"
        R"("info":{"mimetype":"image/jpeg","size":2048,"w":640,"h":480,"thumbnail_url":"mxc://localhost/thumb",)"
        R"("thumbnail_info":{"mimetype":"image/jpeg","size":100,"w":96,"h":72}}})");
}

TEST(MediaContent, EncryptedFilesGoUnderFileKeys)
{
    const ordered_json file = {{"url", "mxc://localhost/enc"}, {"v", "v2"}};
    content::MediaMessage video;
    video.msgtype = u"m.video"_s;
    video.fileName = u"clip.mp4"_s;
    video.source = {u"mxc://ignored"_s, file};
    video.info.durationMs = 1500;
    video.thumbnail = content::MediaSource{{}, ordered_json{{"url", "mxc://localhost/thumbenc"}}};
    EXPECT_EQ(text(content::media(video)),
        R"({"msgtype":"m.video","body":"clip.mp4","filename":"clip.mp4",)"
        R"("file":{"url":"mxc://localhost/enc","v":"v2"},)"
        R"("info":{"duration":1500,"thumbnail_file":{"url":"mxc://localhost/thumbenc"}}})");
}

struct VoiceCase {
    const char* name;
    content::VoiceMetadata voice;
    const char* json;
};

class VoiceMetadata : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(VoiceMetadata, WritesTheExtensibleEventKeys)
{
    EXPECT_EQ(text(content::voiceMetadata(GetParam().voice)), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Table, VoiceMetadata, ::testing::Values(
    VoiceCase{"voice", {65000, std::vector<int>{0, 512, 1024}, true, u"voice_message.m4a"_s, u"audio/mp4"_s, 1000,
        u"Voice message (01:05)"_s},
        R"j({"org.matrix.msc1767.audio":{"duration":65000,"waveform":[0,512,1024]},"org.matrix.msc3245.voice":{},)j"
        R"j("org.matrix.msc1767.file":{"name":"voice_message.m4a","mimetype":"audio/mp4","size":1000},)j"
        R"j("org.matrix.msc1767.text":"Voice message (01:05)",)j"
        R"j("org.matrix.msc1767.message":[{"body":"Voice message (01:05)","mimetype":"text/plain"}]})j"},
    VoiceCase{"voiceWithoutDuration", {0, std::nullopt, true, u"v.ogg"_s, u"audio/ogg"_s, 5, u"Voice message"_s},
        R"j({"org.matrix.msc1767.audio":{},"org.matrix.msc3245.voice":{},)j"
        R"j("org.matrix.msc1767.file":{"name":"v.ogg","mimetype":"audio/ogg","size":5},)j"
        R"j("org.matrix.msc1767.text":"Voice message",)j"
        R"j("org.matrix.msc1767.message":[{"body":"Voice message","mimetype":"text/plain"}]})j"},
    VoiceCase{"samplesClamped", {std::nullopt, std::vector<int>{-3, 2000}, false, {}, {}, 0, {}},
        R"j({"org.matrix.msc1767.audio":{"waveform":[0,1024]}})j"},
    VoiceCase{"plainAudio", {std::nullopt, std::nullopt, false, u"song.mp3"_s, u"audio/mpeg"_s, 9, {}}, R"j({})j"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
