#include "core/ui_logic/search_highlight.h"

#include "core/ui_logic/mention_span_builder.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

MessageSpans sample()
{
    return {MessageSpan::plain(u"Họp "_s, SpanStyle{.weight = 700}), MessageSpan::plain(u"nhóm lúc 9h"_s),
            MentionSpanBuilder::pillSpan({}, false, u"An"_s, u"@an:x.org"_s),
            MessageSpan::link(u" xem lịch"_s, u"https://cal.example"_s, SpanStyle{.underline = true})};
}

TEST(SearchHighlight, ShortQueryChangesNothing)
{
    EXPECT_EQ(highlightSearchSpans(sample(), u"h"_s, false), sample());
    EXPECT_EQ(highlightSearchSpans(sample(), std::nullopt, false), sample());
    EXPECT_EQ(highlightSearchSpans(sample(), u"zz"_s, false), sample());
}

TEST(SearchHighlight, MatchAcrossRunsKeepsEachRunsStyle)
{
    // "hop nh" without accents spans the bold run and the plain one.
    const auto spans = highlightSearchSpans(sample(), u"hop nh"_s, false);
    ASSERT_GE(spans.size(), 4);
    EXPECT_EQ(spans[0].text, u"Họp "_s);
    EXPECT_EQ(spans[0].style.weight, 700);
    EXPECT_EQ(spans[0].style.background, QColor::fromRgba(0xFFFFE7A3));
    EXPECT_EQ(spans[0].style.color, QColor::fromRgba(0xFF493200));
    EXPECT_EQ(spans[1].text, u"nh"_s);
    EXPECT_EQ(spans[1].style.weight, 700);
    EXPECT_EQ(spans[2].text, u"óm lúc 9h"_s);
    EXPECT_FALSE(spans[2].style.background);
    EXPECT_EQ(plainTextOf(spans), plainTextOf(sample()));
}

TEST(SearchHighlight, PillCountsAsOneCharacterAndLinksKeepTheirTarget)
{
    const auto spans = highlightSearchSpans(sample(), u"xem"_s, true);
    const auto highlighted = std::find_if(spans.begin(), spans.end(), [](const MessageSpan& s) { return s.text == u"xem"_s; });
    ASSERT_NE(highlighted, spans.end());
    EXPECT_EQ(highlighted->kind, MessageSpanKind::link);
    EXPECT_EQ(highlighted->linkTarget, u"https://cal.example"_s);
    EXPECT_EQ(highlighted->style.underline, true);
    EXPECT_EQ(highlighted->style.color, QColor::fromRgba(0xFFFFF3C4));
    EXPECT_EQ(highlighted->style.background, QColor::fromRgba(0xFF66501D));
    EXPECT_EQ(std::count_if(spans.begin(), spans.end(), [](const MessageSpan& s) { return s.kind == MessageSpanKind::pill; }), 1);
}

} // namespace
