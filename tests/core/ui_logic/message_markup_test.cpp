#include "core/ui_logic/message_markup.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::MessageMarkup;

namespace {

struct DetectCase
{
    const char* text;
    bool expected;
};

void PrintTo(const DetectCase& c, std::ostream* out)
{
    *out << c.text;
}

class HtmlDetection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(HtmlDetection, RecognisesRenderedTags)
{
    EXPECT_EQ(MessageMarkup::isHtml(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Bodies, HtmlDetection,
                         ::testing::Values(DetectCase{"<p>hi</p>", true}, DetectCase{"a<BR/>b", true},
                                           DetectCase{"<Table><tr>", true}, DetectCase{"<font color=red>x", true},
                                           DetectCase{"<div>only a division", false},
                                           DetectCase{"2 < 3 and 4 > 1", false}, DetectCase{"<bold>", false},
                                           DetectCase{"plain", false}));

class MarkdownProbe : public ::testing::TestWithParam<DetectCase> {};

TEST_P(MarkdownProbe, FindsMarkdownMarks)
{
    EXPECT_EQ(MessageMarkup::hasMarkdownSyntax(QString::fromUtf8(GetParam().text)), GetParam().expected)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, MarkdownProbe,
    ::testing::Values(DetectCase{"", false}, DetectCase{"plain text", false}, DetectCase{"**bold**", true},
                      DetectCase{"a `code` b", true}, DetectCase{"_word_ alone", false},
                      DetectCase{"__strong__", true}, DetectCase{"~~gone~~", true}, DetectCase{"> quoted", true},
                      DetectCase{">no blank", false}, DetectCase{"- item", true}, DetectCase{"# Title", true},
                      DetectCase{"####### seven", false}, DetectCase{"[site](https://x.org)", true},
                      DetectCase{"[file](file:///etc/passwd)", false},
                      DetectCase{"| a | b |\n|---|:-:|\n| 1 | 2 |", true},
                      DetectCase{"a | b without delimiter row", false}));

TEST(SanitizeHtml, RemovesWhatIsNotDrawn)
{
    const QString html = u"  </div></p> <mx-reply><blockquote>quoted</blockquote></mx-reply><!DOCTYPE html>"
                         u"<html><head><title>t</title></head><body><style>p{}</style><script>x()</script>"
                         u"<!-- note --><meta charset=\"utf-8\"><p>Hello</p>\n  \n<p>World</p></body></html>  "_s;
    EXPECT_EQ(MessageMarkup::sanitizeHtml(html), u"<p>Hello</p><p>World</p>"_s);
}

TEST(SanitizeHtml, KeepsTextOutsideTagsAndCaseOfComments)
{
    EXPECT_EQ(MessageMarkup::sanitizeHtml(u"<b>a</b>\n text"_s), u"<b>a</b>\n text"_s);
    EXPECT_EQ(MessageMarkup::sanitizeHtml(u"</SPAN>  x"_s), u"x"_s);
}

// Bodies whose cleaning, done once, put together an element it removes: cleaning stops only when nothing more
// changes, so the result never holds such an element and cleaning it again changes nothing.
struct StableCleaningCase
{
    const char* name;
    const char* html;
    const char* cleaned;
};

void PrintTo(const StableCleaningCase& c, std::ostream* out)
{
    *out << c.name;
}

class StableCleaning : public ::testing::TestWithParam<StableCleaningCase> {};

TEST_P(StableCleaning, LeavesNothingToRemove)
{
    const QString cleaned = MessageMarkup::sanitizeHtml(QString::fromUtf8(GetParam().html));
    EXPECT_EQ(cleaned, QString::fromUtf8(GetParam().cleaned));
    EXPECT_EQ(MessageMarkup::sanitizeHtml(cleaned), cleaned);
}

INSTANTIATE_TEST_SUITE_P(
    Regressions, StableCleaning,
    ::testing::Values(
        StableCleaningCase{"ScriptInsideScriptTag", "<p>first</p><scr<script></script>ipt>alert(1)</script>after",
                           "<p>first</p>after"},
        StableCleaningCase{"CommentInsideCommentOpening", "<!<!---->-- hidden -->shown", "shown"},
        StableCleaningCase{"ReplyInsideReplyTag", "<mx-<mx-reply>x</mx-reply>reply>quoted</mx-reply>new", "new"},
        StableCleaningCase{"StrayCloseBehindRemovedComment", "<!-- note -->  </p>text", "text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StableCleaning, DeepNestingIsKeptAsText)
{
    QString html = u"<script></script>"_s;
    for (int level = 0; level < 12; ++level)
        html = u"<scr"_s + html + u"ipt>hidden</script>"_s;
    const QString cleaned = MessageMarkup::sanitizeHtml(html + u"<b>shown</b>"_s);
    EXPECT_EQ(MessageMarkup::sanitizeHtml(cleaned), cleaned);
    EXPECT_FALSE(cleaned.contains(u"<script"_s, Qt::CaseInsensitive));
    EXPECT_TRUE(cleaned.contains(u"&lt;script>hidden&lt;/script>"_s));
    EXPECT_TRUE(cleaned.endsWith(u"<b>shown</b>"_s));
}

struct ColorCase
{
    const char* value;
    bool dark;
    std::optional<QRgb> expected;
};

void PrintTo(const ColorCase& c, std::ostream* out)
{
    *out << c.value;
}

class HtmlColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(HtmlColors, ParseAndStayReadable)
{
    const auto color = MessageMarkup::parseHtmlColor(QString::fromUtf8(GetParam().value), GetParam().dark);
    ASSERT_EQ(color.has_value(), GetParam().expected.has_value()) << GetParam().value;
    if (color) {
        EXPECT_EQ(color->rgba(), *GetParam().expected) << GetParam().value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, HtmlColors,
    ::testing::Values(ColorCase{"#123456", false, 0xFF123456}, ColorCase{" #ABC ", false, 0xFFAABBCC},
                      ColorCase{"#000000", true, 0xFF93C5FD}, ColorCase{"#000080", true, 0xFF93C5FD},
                      ColorCase{"#003366", true, 0xFF93C5FD}, ColorCase{"#cccccc", true, 0xFFF87171},
                      ColorCase{"#ff0000", true, 0xFFF87171}, ColorCase{"#ff0000", false, 0xFFFF0000},
                      ColorCase{"#eeeeee", true, 0xFFF87171}, ColorCase{"#334455", true, 0xFF334455},
                      ColorCase{"red", false, 0xFFDC2626}, ColorCase{"RED", true, 0xFFF87171},
                      ColorCase{"blue", true, 0xFF60A5FA}, ColorCase{"green", false, 0xFF16A34A},
                      ColorCase{"orange", true, 0xFFF59E0B}, ColorCase{"purple", false, std::nullopt},
                      ColorCase{"#12345678", false, std::nullopt}, ColorCase{"#xyz", false, std::nullopt},
                      ColorCase{"#0x1234", false, std::nullopt}));

struct MarkdownCase
{
    const char* name;
    const char* markdown;
    const char* html;
};

void PrintTo(const MarkdownCase& c, std::ostream* out)
{
    *out << c.name;
}

class MarkdownToHtml : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(MarkdownToHtml, WritesTheRenderedSubset)
{
    EXPECT_EQ(MessageMarkup::markdownToHtml(QString::fromUtf8(GetParam().markdown)), QString::fromUtf8(GetParam().html));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownToHtml,
    ::testing::Values(
        MarkdownCase{"BoldAndCode", "Hi **An** and `x<y`", "Hi <b>An</b> and <code>x&lt;y</code>"},
        MarkdownCase{"LineBreaksKept", "one **b**\ntwo\nthree", "one <b>b</b><br>two<br>three"},
        MarkdownCase{"ItalicNeedsMarkdown", "**a** _it_", "<b>a</b> <i>it</i>"},
        MarkdownCase{"FencedCodeKeepsLessThan", "```dart\nif (a < b) {\n  go();\n}\n```",
                     "<pre>if (a &lt; b) {<br>  go();<br>}</pre>"},
        MarkdownCase{"Heading", "# Title\ntext", "<h1>Title</h1><br>text"},
        MarkdownCase{"SevenHashesNoHeading", "####### x **b**", "####### x <b>b</b>"},
        MarkdownCase{"QuoteLines", "> first\n> second\nafter", "<blockquote>first<br>second</blockquote><br>after"},
        MarkdownCase{"Lists", "- a\n- b\ncontinued\n1. one\n2. two",
                     "<li>a</li><br><li>b</li><br>continued<br>1. one<br>2. two"},
        MarkdownCase{"TaskList", "- [x] done\n- [ ] open", "<li>☑ done</li><br><li>☐ open</li>"},
        MarkdownCase{"StrikeAndLink", "~~old~~ [site](https://x.org/?a=1&b=2)",
                     "<del>old</del> <a href=\"https://x.org/?a=1&amp;b=2\">site</a>"},
        MarkdownCase{"RuleUnderText", "above\n---\nbelow", "above<br><hr><br>below"},
        MarkdownCase{"RawHtmlStaysText", "**x** <b>y</b>", "<b>x</b> &lt;b&gt;y&lt;/b&gt;"},
        MarkdownCase{"Table", "Scores:\n| Name | Points |\n|:--|--:|\n| An | **3** |\n| Bình | 12 |",
                     "Scores:<br><table><tr><th>Name</th><th>Points</th></tr>"
                     "<tr><td align=\"left\">An</td><td align=\"right\"><b>3</b></td></tr>"
                     "<tr><td align=\"left\">Bình</td><td align=\"right\">12</td></tr></table>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A body of the largest size an event holds, one paragraph of short emphasised runs: read whole (it used to
// take minutes, each run laying the paragraph out again).
TEST(MarkdownReading, ParagraphOfManyShortRunsAtTheEventSizeLimit)
{
    EXPECT_EQ(MessageMarkup::markdownToHtml(u"*a*a"_s.repeated(16384)), u"<i>a</i>a"_s.repeated(16384));
}

// Reading a list takes time that grows with the square of its items: up to a thousand items a body is read
// as Markdown; past that it is drawn as its plain text, every line kept.
TEST(MarkdownReading, ListOfMoreItemsThanAMessageNeedsStaysPlainText)
{
    EXPECT_EQ(MessageMarkup::markdownToHtml(u"- item\n"_s.repeated(1000)),
              (u"<li>item</li><br>"_s.repeated(1000)).chopped(4));
    EXPECT_EQ(MessageMarkup::markdownToHtml(u"- item <b>\r\n"_s.repeated(8000)), u"- item &lt;b&gt;<br>"_s.repeated(8000));
}

TEST(MarkdownImages, AreNeverLoadedAndOnlyWebSourcesStayAsLinks)
{
    // A local source is not read (not even /dev/zero, which would never end); a web one is only a link.
    EXPECT_EQ(MessageMarkup::markdownToHtml(u"**a** ![x](/dev/zero) ![y](https://img.example/p.png)"_s),
              u"<b>a</b>  <a href=\"https://img.example/p.png\">https://img.example/p.png</a>"_s);
}

} // namespace
