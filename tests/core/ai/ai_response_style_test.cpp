// The answer style block at the end of a system prompt: written, read back and removed.
#include "core/ai/ai_response_style.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kSentence = u"Phong cách trả lời mặc định (trừ khi người dùng yêu cầu khác): "_s;

struct StyleApplyCase
{
    const char* name;
    AIResponseStyle style;
    QString prompt;
    QString expected;
    friend std::ostream& operator<<(std::ostream& out, const StyleApplyCase& c) { return out << c.name; }
};

class StyleApply : public ::testing::TestWithParam<StyleApplyCase> {};

TEST_P(StyleApply, WritesOneBlockThatReadsBackAsTheStyle)
{
    const StyleApplyCase& c = GetParam();
    const QString applied = c.style.applyTo(c.prompt);
    EXPECT_EQ(applied, c.expected);
    EXPECT_EQ(AIResponseStyle::parse(applied), c.style);
    EXPECT_EQ(AIResponseStyle::strip(applied), AIResponseStyle::strip(c.prompt));
    // Applying again replaces the block instead of adding a second one.
    EXPECT_EQ(c.style.applyTo(applied), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StyleApply, ::testing::Values(
    StyleApplyCase{"friendlyShort", {AITone::friendly, AILength::shortLength}, u"Bạn là trợ lý."_s,
              u"Bạn là trợ lý.\n\n[vanu-style tone=friendly length=short]\n"_s + kSentence
                  + u"giọng điệu thân thiện, ấm áp, gần gũi; trả lời ngắn gọn, khoảng 2\u20134 câu."_s},
    StyleApplyCase{"lengthAlone", {AITone::autoTone, AILength::detailed}, u"P"_s,
              u"P\n\n[vanu-style tone=auto length=detailed]\n"_s + kSentence
                  + u"trả lời chi tiết, đầy đủ, có thể chia mục."_s},
    StyleApplyCase{"toneAloneReplacesAnEarlierBlock", {AITone::formal, AILength::autoLength},
              u"P\n\n[vanu-style tone=casual length=medium]\nold sentence.\n "_s,
              u"P\n\n[vanu-style tone=formal length=auto]\n"_s + kSentence
                  + u"giọng điệu trang trọng, chuẩn mực như văn bản hành chính."_s},
    StyleApplyCase{"emptyPromptGivesTheBlockAlone", {AITone::professional, AILength::medium}, u"  \n"_s,
              u"[vanu-style tone=professional length=medium]\n"_s + kSentence
                  + u"giọng điệu chuyên nghiệp, lịch sự, đi thẳng vào vấn đề; trả lời vừa phải, khoảng 1\u20132 đoạn."_s},
    StyleApplyCase{"autoRemovesTheBlock", {}, u"P\n[vanu-style tone=casual length=short]\nx"_s, u"P"_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct StyleReadCase
{
    const char* name;
    QString prompt;
    AIResponseStyle parsed;
    QString stripped;
    friend std::ostream& operator<<(std::ostream& out, const StyleReadCase& c) { return out << c.name; }
};

class StyleRead : public ::testing::TestWithParam<StyleReadCase> {};

TEST_P(StyleRead, ParsesAndStripsTheTrailingBlockOnly)
{
    EXPECT_EQ(AIResponseStyle::parse(GetParam().prompt), GetParam().parsed);
    EXPECT_EQ(AIResponseStyle::strip(GetParam().prompt), GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(Table, StyleRead, ::testing::Values(
    StyleReadCase{"unknownToneIsAuto", u"P\n\n[vanu-style tone=grumpy length=detailed]\nx."_s,
             {AITone::autoTone, AILength::detailed}, u"P"_s},
    StyleReadCase{"twoLinesAfterTheMarkerAreNoBlock", u"P\n\n[vanu-style tone=casual length=short]\nx.\ny.\n"_s, {},
             u"P\n\n[vanu-style tone=casual length=short]\nx.\ny."_s},
    StyleReadCase{"noBlockLosesTrailingSpace", u"Bạn là trợ lý.  \n"_s, {}, u"Bạn là trợ lý."_s},
    StyleReadCase{"markerInTheMiddleIsNoBlock", u"[vanu-style tone=casual length=short]\nx.\nthen more"_s, {},
             u"[vanu-style tone=casual length=short]\nx.\nthen more"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyleCopy, ReplacesOnlyTheGivenParts)
{
    const AIResponseStyle style{AITone::casual, AILength::medium};
    EXPECT_EQ(style.copyWith(AITone::formal), (AIResponseStyle{AITone::formal, AILength::medium}));
    EXPECT_EQ(style.copyWith(std::nullopt, AILength::shortLength), (AIResponseStyle{AITone::casual, AILength::shortLength}));
}

} // namespace
} // namespace zv
