#include "core/ui_logic/html_span_builder.h"
#include "core/ui_logic/message_body.h"
#include "core/ui_logic/message_markup.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

const QColor kPrimary = QColor::fromRgba(0xFF0068FF);

MessageBodyColors colorsFor(bool dark)
{
    return {dark, dark ? QColor::fromRgba(0xFFF1F5F9) : QColor::fromRgba(0xFF0F172A),
            dark ? QColor::fromRgba(0xFF93C5FD) : kPrimary, kPrimary};
}

class HtmlSpans : public ::testing::Test
{
protected:
    void SetUp() override { ParticipantIndexCache::clear(); }

    MessageSpans html(const QString& text, bool dark = false)
    {
        const auto colors = colorsFor(dark);
        return HtmlSpanBuilder(builder_, colors).build(colors.text, text);
    }

    MessageSpans body(const QString& text, bool dark = false)
    {
        return MessageBody::spansOf(text, builder_, colorsFor(dark));
    }

    // The span holding `text`, which must exist.
    static MessageSpan spanWith(const MessageSpans& spans, const QString& text)
    {
        for (const auto& span : spans) {
            if (span.isText() && span.text == text)
                return span;
        }
        ADD_FAILURE() << "no span " << text.toStdString() << " in " << plainTextOf(spans).toStdString();
        return {};
    }

    MentionSpanBuilder builder_{u"!room:x.org"_s,
                                RoomParticipants{{{u"@lan:x.org"_s, u"Lan Phạm"_s, u"mxc://x.org/lan"_s}}, 1}};
};

TEST_F(HtmlSpans, MarkdownBoldAndCode)
{
    const auto spans = body(u"a **strong** and `code` here"_s);
    EXPECT_EQ(spanWith(spans, u"strong"_s).style.weight, 700);
    const auto code = spanWith(spans, u"code"_s);
    EXPECT_EQ(code.style.family, u"monospace"_s);
    EXPECT_EQ(code.style.background, QColor::fromRgba(0xFFF1F5F9));
    EXPECT_EQ(code.style.color, QColor::fromRgba(0xFFC026D3));
    EXPECT_EQ(code.style.size, 13.5);
    EXPECT_EQ(plainTextOf(spans), u"a strong and code here"_s);
}

TEST_F(HtmlSpans, FencedCodeKeepsItsBodyAndLines)
{
    const auto spans = body(u"```cpp\nif (a < b)\n  run();\n```"_s);
    EXPECT_EQ(plainTextOf(spans).trimmed(), u"if (a < b)\n  run();"_s);
    EXPECT_EQ(spanWith(spans, u"if (a < b)"_s).style.family, u"monospace"_s);
}

TEST_F(HtmlSpans, SingleUnderscoresAreItalicOnlyInMarkdown)
{
    EXPECT_EQ(MessageBody::kindOf(u"say _hi_"_s), MessageBodyKind::plain);
    EXPECT_EQ(plainTextOf(body(u"say _hi_"_s)), u"say _hi_"_s);
    EXPECT_EQ(spanWith(body(u"**say** _hi_"_s), u"hi"_s).style.italic, true);
}

TEST_F(HtmlSpans, HeadingsAndQuotes)
{
    const auto heading = spanWith(body(u"# Title"_s), u"Title"_s);
    EXPECT_EQ(heading.style.size, 17.0);
    EXPECT_EQ(heading.style.weight, 700);
    EXPECT_EQ(heading.style.color, QColor::fromRgba(0xFF003366));
    EXPECT_EQ(MessageBody::kindOf(u"####### no"_s), MessageBodyKind::plain);

    const auto quote = body(u"> said this"_s, true);
    EXPECT_EQ(spanWith(quote, u"▍ "_s).style.color, QColor::fromRgba(0xFF3B82F6));
    EXPECT_EQ(spanWith(quote, u"said this"_s).style.italic, true);
    EXPECT_EQ(MessageBody::kindOf(u">said"_s), MessageBodyKind::plain);
}

TEST_F(HtmlSpans, FontColoursStayReadableInDarkMode)
{
    EXPECT_EQ(spanWith(html(u"<font color=\"#000000\">ink</font>"_s, true), u"ink"_s).style.color,
              QColor::fromRgba(0xFF93C5FD));
    EXPECT_EQ(spanWith(html(u"<span style=\"color: red\">hot</span>"_s, true), u"hot"_s).style.color,
              QColor::fromRgba(0xFFF87171));
    EXPECT_EQ(spanWith(html(u"<span style=\"color: red\">hot</span>"_s), u"hot"_s).style.color,
              QColor::fromRgba(0xFFDC2626));
}

TEST_F(HtmlSpans, ClosingSpanPopsTheEnclosingFontColour)
{
    const auto spans = html(u"<p><font color=\"#123456\">a<span>b</span>c</font></p>"_s);
    EXPECT_EQ(spanWith(spans, u"a"_s).style.color, QColor::fromRgba(0xFF123456));
    EXPECT_EQ(spanWith(spans, u"b"_s).style.color, QColor::fromRgba(0xFF123456));
    EXPECT_EQ(spanWith(spans, u"c"_s).style.color, QColor::fromRgba(0xFF0F172A));
}

TEST_F(HtmlSpans, UserPermalinksBecomePills)
{
    const auto byId = html(u"<a href=\"https://matrix.to/#/@lan:x.org\">@lan:x.org</a> hi"_s);
    ASSERT_EQ(byId.first().kind, MessageSpanKind::pill);
    EXPECT_EQ(byId.first().pill.label, u"Lan Phạm"_s);
    EXPECT_EQ(byId.first().pill.avatarUrl, u"mxc://x.org/lan"_s);
    EXPECT_EQ(byId.first().pill.userId, u"@lan:x.org"_s);

    const auto named = html(u"<a href=\"https://matrix.to/#/%40lan%3Ax.org\"> Chị Lan </a>"_s);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.first().pill.label, u"Chị Lan"_s);
}

struct LinkCase
{
    const char* href;
    bool isLink;
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.href;
}

class HtmlLinks : public HtmlSpans, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(HtmlLinks, OpenOnlyWebAndMailTargets)
{
    const auto spans = html(u"<a href=\"%1\">click</a>"_s.arg(QString::fromUtf8(GetParam().href)));
    ASSERT_EQ(spans.size(), 1);
    const auto& span = spans.first();
    EXPECT_EQ(span.text, u"click"_s);
    if (GetParam().isLink) {
        EXPECT_EQ(span.kind, MessageSpanKind::link);
        EXPECT_EQ(span.linkTarget, QString::fromUtf8(GetParam().href).replace(u"&amp;"_s, u"&"_s));
        EXPECT_EQ(span.style.color, kPrimary);
        EXPECT_EQ(span.style.underline, true);
    } else {
        EXPECT_EQ(span.kind, MessageSpanKind::text);
        EXPECT_TRUE(span.linkTarget.isEmpty());
        EXPECT_EQ(span.style.underline, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, HtmlLinks,
                         ::testing::Values(LinkCase{"https://example.org/?a=1&amp;b=2", true},
                                           LinkCase{"http://example.org", true}, LinkCase{"mailto:an@x.org", true},
                                           LinkCase{"https://matrix.to/#/!room:x.org", true},
                                           LinkCase{"file:///etc/passwd", false}, LinkCase{"smb://nas/share", false},
                                           LinkCase{"javascript:alert(1)", false},
                                           LinkCase{"vanu-custom://run", false}, LinkCase{"/relative", false}));

TEST_F(HtmlSpans, TableBecomesAGridOnItsOwnLine)
{
    const auto spans = html(u"<table><tr><th>Name</th></tr><tr><td align=\"right\">42</td></tr></table>"_s);
    ASSERT_EQ(spans.size(), 2);
    ASSERT_EQ(spans[0].kind, MessageSpanKind::table);
    EXPECT_EQ(spans[1].text, u"\n"_s);
    const MessageTable& table = *spans[0].table;
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_TRUE(table.rows[0].header);
    EXPECT_EQ(table.rows[0].cells[0].alignment, Qt::AlignHCenter);
    EXPECT_EQ(spanWith(table.rows[0].cells[0].content, u"Name"_s).style.color, QColor::fromRgba(0xFF0F172A));
    EXPECT_FALSE(table.rows[1].header);
    EXPECT_EQ(table.rows[1].cells[0].alignment, Qt::AlignRight);
    EXPECT_EQ(plainTextOf(table.rows[1].cells[0].content), u"42"_s);
}

TEST_F(HtmlSpans, TableAfterTextStartsOnANewLineAndEmptyTablesVanish)
{
    const auto spans = html(u"Kết quả:<table><tr><td>1</td></tr></table>sau<table><tr></tr></table>"_s);
    EXPECT_EQ(plainTextOf(spans), u"Kết quả:\n\uFFFC\nsau"_s);
}

TEST_F(HtmlSpans, MarkdownTableRendersAsGrid)
{
    const auto spans = body(u"| Việc | Hạn |\n|---|--:|\n| Báo cáo | Thứ 6 |"_s);
    ASSERT_FALSE(spans.isEmpty());
    ASSERT_EQ(spans[0].kind, MessageSpanKind::table);
    const MessageTable& table = *spans[0].table;
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_TRUE(table.rows[0].header);
    EXPECT_EQ(plainTextOf(table.rows[0].cells[1].content), u"Hạn"_s);
    EXPECT_EQ(table.rows[1].cells[1].alignment, Qt::AlignRight);
    EXPECT_EQ(plainTextOf(table.rows[1].cells[0].content), u"Báo cáo"_s);
}

TEST_F(HtmlSpans, ParagraphBreaksDoNotAddUp)
{
    EXPECT_EQ(plainTextOf(html(u"</p></div><p>first</p><p>second</p>"_s)), u"first\nsecond\n"_s);
    EXPECT_EQ(plainTextOf(html(u"<mx-reply><blockquote>old</blockquote></mx-reply>new"_s)), u"new"_s);
    EXPECT_EQ(plainTextOf(html(u"a<br><br><br>b"_s)), u"a\nb"_s);
    EXPECT_EQ(plainTextOf(html(u"<p>x</p><h2>Head</h2>y"_s)), u"x\n\nHead\ny"_s);
}

TEST_F(HtmlSpans, UnbalancedClosingTagsNeverGoNegative)
{
    const auto spans = html(u"</b></b>plain<b>bold</b>"_s);
    EXPECT_EQ(spanWith(spans, u"plain"_s).style.weight, 400);
    EXPECT_EQ(spanWith(spans, u"bold"_s).style.weight, 700);
}

TEST_F(HtmlSpans, ListsRulesAndEntities)
{
    const auto spans = html(u"<ul><li>one &amp; two</li></ul><hr>end"_s, true);
    EXPECT_EQ(plainTextOf(spans), u"• one & two\n──────────────\nend"_s);
    EXPECT_EQ(spanWith(spans, u"• "_s).style.color, QColor::fromRgba(0xFF60A5FA));
}

TEST_F(HtmlSpans, MentionsInsideHtmlRuns)
{
    const auto spans = html(u"<b>hi @Lan Phạm</b>"_s);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].style.weight, 700);
    EXPECT_EQ(spans[1].kind, MessageSpanKind::pill);
}

} // namespace
