#include "core/utils/message_search_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using zv::MessageSearchText;
using zv::SearchTextRange;

struct RangeCase {
    const char* name;
    const char* text;
    std::optional<const char*> query;
    std::vector<SearchTextRange> expected;
};

class SearchRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SearchRanges, CoverWholeCharactersOfTheOriginalText)
{
    const auto& c = GetParam();
    const std::optional<QString> query = c.query ? std::optional(QString::fromUtf8(*c.query)) : std::nullopt;
    const QList<SearchTextRange> ranges = MessageSearchText::ranges(QString::fromUtf8(c.text), query);
    EXPECT_EQ(std::vector<SearchTextRange>(ranges.begin(), ranges.end()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchRanges,
    ::testing::Values(
        RangeCase{"PrecomposedAccents", "Tiếng Việt", "viet", {{6, 10}}},
        // "Tiếng Việ̂t" written with combining marks: each accented letter is one cluster of several units
        RangeCase{"CombiningMarks", "Tie\xCC\x82\xCC\x81ng Vie\xCC\xA3\xCC\x82t", "viet", {{8, 14}}},
        RangeCase{"HitEndsOnALetterWithItsMark", "ab\xCC\x81" "c", "ab", {{0, 3}}},
        RangeCase{"SurrogatePairsBeforeTheHit", "😀😀 Việt", "viet", {{5, 9}}},
        RangeCase{"QueryWithAnEmoji", "x😀a😀a", "😀a", {{1, 4}, {4, 7}}},
        RangeCase{"TwoHitsInTextOrder", "Lan và lan", "LAN", {{0, 3}, {7, 10}}},
        RangeCase{"HitsDoNotOverlap", "aaaa", "aa", {{0, 2}, {2, 4}}},
        RangeCase{"QueryIsTrimmed", "xin chào", "  chao ", {{4, 8}}},
        RangeCase{"OneLetterQuery", "aaaa", "a", {}},
        RangeCase{"OneEmojiQuery", "😀😀", "😀", {}},
        RangeCase{"NoQuery", "aaaa", std::nullopt, {}},
        RangeCase{"NoHit", "Tiếng Việt", "anh", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A text of one-unit clusters: `length` x's with `hit` written at `at`.
QString lineWithHit(int length, int at, const QString& hit)
{
    QString text(length, u'x');
    text.replace(at, hit.size(), hit);
    return text;
}

struct SnippetCase {
    const char* name;
    int length;
    int hitAt;
    const char* hit;
    int windowStart;
    bool leadingEllipsis;
    bool trailingEllipsis;
};

class SearchSnippet : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(SearchSnippet, ShowsA150CharacterWindowAroundTheFirstHit)
{
    const auto& c = GetParam();
    const QString hit = QString::fromUtf8(c.hit);
    const QString text = lineWithHit(c.length, c.hitAt, hit);
    const QString query = hit.isEmpty() ? u"zz"_s : hit;

    QString expected = text.mid(c.windowStart, 150);
    if (c.leadingEllipsis)
        expected.prepend(u'…');
    if (c.trailingEllipsis)
        expected.append(u'…');
    EXPECT_EQ(MessageSearchText::snippet(text, query), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchSnippet,
    ::testing::Values(SnippetCase{"ShortTextUnchanged", 150, 0, "", 0, false, false},
        SnippetCase{"NoHitShowsTheStart", 400, 0, "", 0, false, true},
        SnippetCase{"HitInTheMiddle", 400, 300, "abcdefghij", 230, true, true},
        SnippetCase{"HitNearTheEnd", 400, 390, "ab", 250, true, false},
        SnippetCase{"HitAtTheStart", 400, 0, "ab", 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchSnippet, CountsEmojiAsSingleCharacters)
{
    // 200 emoji (400 code units) then a hit: the window is 150 clusters, and no emoji is cut in half.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += u"😀"_s;
    text += u"viet"_s;
    const QString snippet = MessageSearchText::snippet(text, u"viet"_s);
    ASSERT_TRUE(snippet.startsWith(u'…'));
    EXPECT_TRUE(snippet.endsWith(u"viet"_s));
    EXPECT_EQ(snippet.size(), 1 + 146 * 2 + 4);
    EXPECT_TRUE(snippet.at(1).isHighSurrogate());
}

} // namespace
