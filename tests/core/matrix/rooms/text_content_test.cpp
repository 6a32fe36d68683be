// The text content of a message: mentions of members and of the whole room resolved into the plain body, the
// HTML body and m.mentions, and the event content's keys in their fixed order.
#include "core/matrix/rooms/text_content.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct MentionCase
{
    const char* name;
    const char* text;
    // The whole event content as written on the wire (keys in order).
    const char* content;
};

std::vector<MentionableMember> members()
{
    return {
        {u"@minh:hs"_s, u"Minh"_s},
        {u"@minhanh:hs"_s, u"Minh Anh"_s},
        {u"@me:hs"_s, u"Tôi"_s},
        {u"@blank:hs"_s, u"   "_s},
        {u"@amp:hs"_s, u"A&B"_s},
    };
}

class MentionPayload : public ::testing::TestWithParam<MentionCase>
{
};

TEST_P(MentionPayload, BuildsTheContentWithItsKeysInOrder)
{
    const auto payload = buildMentionPayload(members(), u"@me:hs"_s, QString::fromUtf8(GetParam().text), u"matrix.to"_s);
    EXPECT_EQ(MatrixTextContent::fromPayload(payload).toEventContent().dump(), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Table, MentionPayload, ::testing::Values(
    MentionCase{"Plain",
        "Hello",
        R"j({"msgtype":"m.text","body":"Hello","format":"org.matrix.custom.html","formatted_body":"Hello","m.mentions":{}})j"},
    MentionCase{"HtmlEscaped",
        "a<b & \"c\" 'd'\nx",
        R"j({"msgtype":"m.text","body":"a<b & \"c\" 'd'\nx","format":"org.matrix.custom.html","formatted_body":"a&lt;b &amp; &quot;c&quot; 'd'\nx","m.mentions":{}})j"},
    MentionCase{"VietnameseRoomKeyword",
        "@tất cả đi họp",
        R"j({"msgtype":"m.text","body":"@room đi họp","format":"org.matrix.custom.html","formatted_body":"@room đi họp","m.mentions":{"room":true}})j"},
    MentionCase{"KeywordInCapitalsBeforeAComma",
        "@All, hi",
        R"j({"msgtype":"m.text","body":"@room, hi","format":"org.matrix.custom.html","formatted_body":"@room, hi","m.mentions":{"room":true}})j"},
    MentionCase{"KeywordFollowedByALetterIsNoKeyword",
        "@allison",
        R"j({"msgtype":"m.text","body":"@allison","format":"org.matrix.custom.html","formatted_body":"@allison","m.mentions":{}})j"},
    MentionCase{"KeywordFollowedByADigitOrUnderscore",
        "@here2 @room_x",
        R"j({"msgtype":"m.text","body":"@here2 @room_x","format":"org.matrix.custom.html","formatted_body":"@here2 @room_x","m.mentions":{}})j"},
    MentionCase{"AtSignAfterALetterIsNoMention",
        "mail@Minh",
        R"j({"msgtype":"m.text","body":"mail@Minh","format":"org.matrix.custom.html","formatted_body":"mail@Minh","m.mentions":{}})j"},
    MentionCase{"MentionInParentheses",
        "(@minh)",
        R"j({"msgtype":"m.text","body":"(@Minh)","format":"org.matrix.custom.html","formatted_body":"(<a href=\"https://matrix.to/#/@minh:hs\">Minh</a>)","m.mentions":{"user_ids":["@minh:hs"]}})j"},
    MentionCase{"LongestNameWins",
        "@minh anh ơi",
        R"j({"msgtype":"m.text","body":"@Minh Anh ơi","format":"org.matrix.custom.html","formatted_body":"<a href=\"https://matrix.to/#/@minhanh:hs\">Minh Anh</a> ơi","m.mentions":{"user_ids":["@minhanh:hs"]}})j"},
    MentionCase{"NoWordBoundaryAfterAName",
        "@Minhx",
        R"j({"msgtype":"m.text","body":"@Minhx","format":"org.matrix.custom.html","formatted_body":"<a href=\"https://matrix.to/#/@minh:hs\">Minh</a>x","m.mentions":{"user_ids":["@minh:hs"]}})j"},
    MentionCase{"OwnNameIsLinkedButNotListed",
        "@Tôi",
        R"j({"msgtype":"m.text","body":"@Tôi","format":"org.matrix.custom.html","formatted_body":"<a href=\"https://matrix.to/#/@me:hs\">Tôi</a>","m.mentions":{}})j"},
    MentionCase{"AMemberMentionedTwiceIsListedOnce",
        "@Minh @minh",
        R"j({"msgtype":"m.text","body":"@Minh @Minh","format":"org.matrix.custom.html","formatted_body":"<a href=\"https://matrix.to/#/@minh:hs\">Minh</a> <a href=\"https://matrix.to/#/@minh:hs\">Minh</a>","m.mentions":{"user_ids":["@minh:hs"]}})j"},
    MentionCase{"RoomBeforeUsers",
        "@Minh @everyone",
        R"j({"msgtype":"m.text","body":"@Minh @room","format":"org.matrix.custom.html","formatted_body":"<a href=\"https://matrix.to/#/@minh:hs\">Minh</a> @room","m.mentions":{"room":true,"user_ids":["@minh:hs"]}})j"},
    MentionCase{"BlankNameIsNeverMentioned",
        "@ x",
        R"j({"msgtype":"m.text","body":"@ x","format":"org.matrix.custom.html","formatted_body":"@ x","m.mentions":{}})j"},
    MentionCase{"NameIsEscapedInHtml",
        "@a&b",
        R"j({"msgtype":"m.text","body":"@A&B","format":"org.matrix.custom.html","formatted_body":"<a href=\"https://matrix.to/#/@amp:hs\">A&amp;B</a>","m.mentions":{"user_ids":["@amp:hs"]}})j"},
    MentionCase{"UnknownNameKeepsTheAtSign",
        "@nobody",
        R"j({"msgtype":"m.text","body":"@nobody","format":"org.matrix.custom.html","formatted_body":"@nobody","m.mentions":{}})j"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEventContent, ExtraContentIsWrittenOverTheFixedKeys)
{
    MatrixTextContent text;
    text.body = u"b"_s;
    text.formattedBody = u"f"_s;
    const auto content = text.toEventContent({{"msgtype", "m.notice"}, {"x", 1}});
    EXPECT_EQ(content.dump(),
        R"j({"msgtype":"m.notice","body":"b","format":"org.matrix.custom.html","formatted_body":"f","m.mentions":{},"x":1})j");
}

struct KeywordCase
{
    const char* rest;
    int span; // -1: none
};

class RoomWideKeyword : public ::testing::TestWithParam<KeywordCase>
{
};

TEST_P(RoomWideKeyword, MatchesAtAWordBoundaryOnly)
{
    const auto span = matchRoomWideKeyword(QString::fromUtf8(GetParam().rest));
    EXPECT_EQ(span.value_or(-1), GetParam().span);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomWideKeyword, ::testing::Values(
    KeywordCase{"everyone", 8}, KeywordCase{"Channel!", 7}, KeywordCase{"moinguoi ơi", 8},
    KeywordCase{"TẤT CẢ", 6}, KeywordCase{"tatca.", 5}, KeywordCase{"here", 4}, KeywordCase{"room?", 4},
    KeywordCase{"all", 3}, KeywordCase{"allison", -1}, KeywordCase{"hereé", -1}, KeywordCase{"al", -1},
    KeywordCase{"", -1}));

} // namespace
} // namespace zv
