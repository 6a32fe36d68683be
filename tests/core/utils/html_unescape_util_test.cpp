#include "core/utils/html_unescape_util.h"

#include <gtest/gtest.h>

namespace {

struct UnescapeCase {
    const char* name;
    const char* html;
    const char* text;
};

class HtmlUnescape : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(HtmlUnescape, ReplacesCharacterReferences)
{
    EXPECT_EQ(zv::HtmlUnescapeUtil::unescape(QString::fromUtf8(GetParam().html)), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, HtmlUnescape,
    ::testing::Values(UnescapeCase{"NoAmpersand", "a < b", "a < b"},
        UnescapeCase{"Ampersand", "a &amp; b", "a & b"},
        UnescapeCase{"DecimalAndHexInEitherCase", "&#65;&#x42;&#X43;&#x6a;&#x6A;", "ABCjj"},
        UnescapeCase{"CodePointBeyondTheBmp", "&#128512;&#x1F600;", "😀😀"},
        UnescapeCase{"ZeroStays", "&#0;", "&#0;"},
        UnescapeCase{"BeyondUnicodeStays", "&#x110000;", "&#x110000;"},
        UnescapeCase{"TooLongToParseStays", "&#99999999999999999999999;", "&#99999999999999999999999;"},
        UnescapeCase{"NumericNoBreakSpace", "a&#160;b", "a\xC2\xA0" "b"},
        UnescapeCase{"NamedNbspIsAPlainSpace", "a&nbsp;b", "a b"},
        UnescapeCase{"NamedEntities", "&quot;x&quot; &apos;y&apos; &lt;z&gt;", "\"x\" 'y' <z>"},
        UnescapeCase{"AmpersandLast", "&amp;lt;", "&lt;"},
        UnescapeCase{"OtherNamedEntitiesStay", "&copy; &hellip;", "&copy; &hellip;"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
