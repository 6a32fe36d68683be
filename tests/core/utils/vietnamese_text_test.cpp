#include "core/utils/vietnamese_text.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct FoldCase {
    const char* name;
    const char* text;
    const char* folded;
};

class VietnameseFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(VietnameseFold, LowerCasesAndStripsPrecomposedAccents)
{
    EXPECT_EQ(zv::VietnameseText::fold(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().folded));
}

INSTANTIATE_TEST_SUITE_P(Table, VietnameseFold,
    ::testing::Values(FoldCase{"CapitalDWithStroke", "Đặng", "dang"}, FoldCase{"HornedVowels", "Ước", "uoc"},
        FoldCase{"CircumflexWithAcute", "Bếp", "bep"}, FoldCase{"CapitalY", "ỲÝỴỶỸ", "yyyyy"},
        FoldCase{"CapitalBaseVowels", "ĂÂÊÔƠƯ", "aaeoou"},
        // a decomposed accent (e + U+0301) is left for the search fold to handle
        FoldCase{"CombiningMarkKept", "Vie\xCC\x81t", "vie\xCC\x81t"},
        FoldCase{"OtherCharactersKept", "Café 😀", "cafe 😀"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MatchCase {
    const char* name;
    std::optional<const char*> text;
    const char* query;
    bool matches;
};

class VietnameseMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(VietnameseMatch, IgnoresCaseThenAccents)
{
    const auto& c = GetParam();
    const std::optional<QString> text = c.text ? std::optional(QString::fromUtf8(*c.text)) : std::nullopt;
    EXPECT_EQ(zv::VietnameseText::matches(text, QString::fromUtf8(c.query)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, VietnameseMatch,
    ::testing::Values(MatchCase{"UnaccentedQuery", "Nguyễn Văn A", "nguyen", true},
        MatchCase{"TrimmedQueryInAnotherCase", "Nguyễn Văn A", "  VĂN ", true},
        MatchCase{"AccentedQueryOnPlainText", "Nguyen Van A", "nguyễn", true},
        MatchCase{"OtherName", "Trần Thị B", "nguyen", false}, MatchCase{"NoTextNoMatch", std::nullopt, "a", false},
        MatchCase{"BlankQueryMatchesNoText", std::nullopt, "   ", true},
        MatchCase{"EmptyQueryMatchesEmptyText", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
