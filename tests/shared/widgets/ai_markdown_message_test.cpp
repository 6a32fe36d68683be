// The view of a model's text: what its small markdown subset turns into, what stays as written, and what the
// reader can do with it (copy a code block, select text), on real widgets in both themes.
#include "shared/widgets/ai_markdown_message.h"
#include "shared/widgets/snack_bar_overlay.h"

#include "tests/shared/widgets/widget_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace zv {

// Names the segments in failure messages.
inline void PrintTo(const AIMarkdownSegment& segment, std::ostream* os)
{
    if (segment.isCode)
        *os << "code[" << segment.language.toStdString() << "](" << segment.code.toStdString() << ")";
    else
        *os << "text(" << segment.text.toStdString() << ")";
}

inline void PrintTo(const AIMarkdownPiece& piece, std::ostream* os)
{
    *os << int(piece.kind) << ":" << piece.text.toStdString();
}

namespace {

AIMarkdownSegment prose(const QString& text)
{
    return {.text = text};
}

AIMarkdownSegment code(const QString& language, const QString& code)
{
    return {.isCode = true, .code = code, .language = language};
}

struct SegmentCase
{
    const char* name;
    QString text;
    std::vector<AIMarkdownSegment> segments;
};

class MarkdownSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(MarkdownSegments, CutAtClosedFencesOnly)
{
    EXPECT_EQ(aimarkdown::parseContent(GetParam().text), GetParam().segments);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkdownSegments, ::testing::Values(
    SegmentCase{"Unclosed", u"Xem:\n```python\nprint(1)\n"_s, {prose(u"Xem:\n```python\nprint(1)\n"_s)}},
    SegmentCase{"Closed", u"Xem:\n```python\nprint(1)\n```\nXong"_s,
        {prose(u"Xem:\n"_s), code(u"python"_s, u"print(1)\n"_s), prose(u"\nXong"_s)}},
    SegmentCase{"Json", u"```json\n{\"a\": 1}```"_s, {code(u"json"_s, u"{\"a\": 1}"_s)}},
    SegmentCase{"NoLanguage", u"```\nx\n```"_s, {code(u""_s, u"x\n"_s)}},
    SegmentCase{"SpaceBeforeWord", u"``` js\nx```"_s, {code(u""_s, u" js\nx"_s)}},
    SegmentCase{"OneLine", u"```c++ int x;```"_s, {code(u"c"_s, u"++ int x;"_s)}},
    SegmentCase{"DashAndUnderscore", u"```objective-c_2\ny```"_s, {code(u"objective-c_2"_s, u"y"_s)}},
    SegmentCase{"TwoBlocksBetweenLineBreaks", u"```a\n1```\n\n```b\n2```"_s,
        {code(u"a"_s, u"1"_s), prose(u"\n\n"_s), code(u"b"_s, u"2"_s)}},
    SegmentCase{"EmptyCode", u"``````"_s, {code(u""_s, u""_s)}},
    SegmentCase{"SecondUnclosed", u"```a\n1```\n```b\n2"_s, {code(u"a"_s, u"1"_s), prose(u"\n```b\n2"_s)}},
    SegmentCase{"Empty", u""_s, {}}),
    [](const auto& info) { return std::string(info.param.name); });

AIMarkdownPiece plain(const QString& text)
{
    return {AIMarkdownPieceKind::plain, text};
}
AIMarkdownPiece bold(const QString& text)
{
    return {AIMarkdownPieceKind::bold, text};
}
AIMarkdownPiece chip(const QString& text)
{
    return {AIMarkdownPieceKind::code, text};
}

struct InlineCase
{
    const char* name;
    QString line;
    std::vector<AIMarkdownPiece> pieces;
};

class InlinePieces : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlinePieces, BoldAndChipsOnlyEverythingElseAsWritten)
{
    EXPECT_EQ(aimarkdown::parseInlineFormatting(GetParam().line), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Table, InlinePieces, ::testing::Values(
    InlineCase{"Bold", u"một **từ** đậm"_s, {plain(u"một "_s), bold(u"từ"_s), plain(u" đậm"_s)}},
    InlineCase{"FourAsterisks", u"****"_s, {bold(u""_s)}},
    InlineCase{"TwoBackticks", u"a``b"_s, {plain(u"a"_s), chip(u""_s), plain(u"b"_s)}},
    InlineCase{"LoneDoubleAsterisk", u"5 ** 2"_s, {plain(u"5 ** 2"_s)}},
    InlineCase{"SingleAsterisksNoItalics", u"*nghiêng*"_s, {plain(u"*nghiêng*"_s)}},
    InlineCase{"Html", u"<b>x</b>"_s, {plain(u"<b>x</b>"_s)}},
    InlineCase{"Link", u"[trang](https://example.org)"_s, {plain(u"[trang](https://example.org)"_s)}},
    InlineCase{"ChipKeepsBold", u"`**x**`"_s, {chip(u"**x**"_s)}},
    InlineCase{"BoldKeepsBacktick", u"**a`b**`"_s, {bold(u"a`b"_s), plain(u"`"_s)}},
    InlineCase{"CarriageReturnEndsTheRun", u"**a\rb**"_s, {plain(u"**a\rb**"_s)}},
    InlineCase{"Empty", u""_s, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase
{
    const char* name;
    QString line;
    int level;
    QString shown;
};

class MarkdownLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(MarkdownLines, ThreeHeadingLevelsTheRestInline)
{
    const auto lines = aimarkdown::formatTextSpan(GetParam().line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().headingLevel, GetParam().level);
    if (GetParam().level)
        EXPECT_EQ(lines.front().heading, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkdownLines, ::testing::Values(
    LineCase{"One", u"# Tiêu đề"_s, 1, u"Tiêu đề"_s},
    LineCase{"Two", u"## Mục"_s, 2, u"Mục"_s},
    LineCase{"Three", u"### Ý"_s, 3, u"Ý"_s},
    LineCase{"Four", u"#### Quá sâu"_s, 0, {}},
    LineCase{"NoSpace", u"#Liền"_s, 0, {}},
    LineCase{"MarkersStayInHeadings", u"## **Đậm** `mã`"_s, 2, u"**Đậm** `mã`"_s},
    LineCase{"ListItem", u"- mục"_s, 0, {}},
    LineCase{"Numbered", u"1. mục"_s, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownLines, ATrailingLineBreakEndsWithAnEmptyLine)
{
    const auto lines = aimarkdown::formatTextSpan(u"a\n\nb\n"_s);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].pieces.empty());
    EXPECT_TRUE(lines[3].pieces.empty());
}

class AIMarkdownMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.setPalette(test::lightPalette());
        page.resize(520, 600);
        auto* column = new QVBoxLayout(&page);
        view = new AIMarkdownMessage({}, false, &page);
        column->addWidget(view);
        column->addStretch(1);
        page.show();
        QCoreApplication::processEvents();
    }

    void show(const QString& text, bool streaming)
    {
        view->setContent(text, streaming);
        QCoreApplication::processEvents();
    }

    QWidget page;
    AIMarkdownMessage* view = nullptr;
};

TEST_F(AIMarkdownMessageTest, AnEmptyTextThinksWhileStreamingAndShowsNothingOtherwise)
{
    show({}, true);
    EXPECT_TRUE(view->view().showsPlaceholder());
    EXPECT_EQ(view->accessibleName(), u"Đang suy nghĩ..."_s);
    EXPECT_GT(view->view().height(), 0);
    EXPECT_EQ(view->view().paragraphCount(), 0);
    show({}, false);
    EXPECT_FALSE(view->view().showsPlaceholder());
    EXPECT_EQ(view->view().height(), 0);
}

TEST_F(AIMarkdownMessageTest, TheCaretFollowsAGrowingTextAndGoesWhenItEnds)
{
    show(u"Xin chào"_s, true);
    ASSERT_TRUE(view->view().showsCaret());
    const QRectF caret = view->view().caretRect();
    EXPECT_EQ(caret.size(), QSizeF(8, 14));
    EXPECT_DOUBLE_EQ(caret.top(), view->view().paragraphRect(0).bottom() + 2 + 6);
    show(u"Xin chào"_s, false);
    EXPECT_FALSE(view->view().showsCaret());
    EXPECT_TRUE(view->view().caretRect().isEmpty());
}

TEST_F(AIMarkdownMessageTest, AnOpenFenceIsPlainUntilItClosesThenACodeBlock)
{
    show(u"Chạy:\n```bash\nls -la\n"_s, true);
    EXPECT_EQ(view->view().codeBlockCount(), 0);
    // The open fence's line is inline text: its first two backticks make an empty chip.
    EXPECT_EQ(view->displayedText(), u"Chạy:\n`bash\nls -la\n"_s);
    ASSERT_EQ(view->view().paragraphRuns(1).size(), 1u);
    EXPECT_EQ(view->view().paragraphRuns(1).front().length, 0);
    show(u"Chạy:\n```bash\nls -la\n```"_s, true);
    ASSERT_EQ(view->view().codeBlockCount(), 1);
    EXPECT_EQ(view->view().codeLabelOf(0), u"BASH"_s);
    EXPECT_EQ(view->view().codeOf(0), u"ls -la\n"_s);
}

TEST_F(AIMarkdownMessageTest, HtmlAndLinksShowAsWrittenInThePlainFace)
{
    show(u"<b>x</b> và [trang](https://example.org) <i>y</i>"_s, false);
    ASSERT_EQ(view->view().paragraphCount(), 1);
    EXPECT_EQ(view->displayedText(), u"<b>x</b> và [trang](https://example.org) <i>y</i>"_s);
    EXPECT_EQ(view->accessibleName(), view->displayedText());
    EXPECT_TRUE(view->view().paragraphRuns(0).empty());
}

TEST_F(AIMarkdownMessageTest, HeadingsBoldAndChipsDrawInTheirFacesWithoutTheirMarkers)
{
    show(u"# Một\n## Hai\n### Ba\n#### Bốn\nCó **đậm** và `mã`."_s, false);
    ASSERT_EQ(view->view().paragraphCount(), 5);
    EXPECT_EQ(view->displayedText(), u"Một\nHai\nBa\n#### Bốn\nCó đậm và mã."_s);
    const std::array<int, 3> sizes{18, 16, 14};
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(view->view().paragraphFont(level).pixelSize(), sizes[level]) << level;
        EXPECT_EQ(view->view().paragraphFont(level).weight(), QFont::Bold) << level;
    }
    EXPECT_EQ(view->view().paragraphFont(3).weight(), QFont::Normal);
    const auto runs = view->view().paragraphRuns(4);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(view->view().paragraphText(4).mid(runs[0].start, runs[0].length), u"đậm"_s);
    EXPECT_EQ(runs[0].kind, AIMarkdownPieceKind::bold);
    EXPECT_EQ(view->view().paragraphText(4).mid(runs[1].start, runs[1].length), u"mã"_s);
    EXPECT_EQ(runs[1].kind, AIMarkdownPieceKind::code);
}

TEST_F(AIMarkdownMessageTest, TheCopyActionCopiesTheCodeWithTheLineBreakBeforeTheFence)
{
    show(u"Ví dụ:\n```json\n{\"a\": 1}\n```\nHết."_s, false);
    ASSERT_EQ(view->view().codeBlockCount(), 1);
    EXPECT_EQ(view->view().codeLabelOf(0), u"JSON"_s);
    QApplication::clipboard()->clear();
    QTest::mouseClick(view, Qt::LeftButton, {}, view->view().copyActionRect(0).center().toPoint());
    EXPECT_EQ(QApplication::clipboard()->text(), u"{\"a\": 1}\n"_s);
    SnackBarOverlay* notice = SnackBarOverlay::current(view->window());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), u"Đã sao chép đoạn mã!"_s);
    EXPECT_EQ(notice->duration(), 1000);
}

TEST_F(AIMarkdownMessageTest, WhiteSpaceAroundCodeBlocksRendersNothing)
{
    show(u"```a\n1```\n\n```\n2```  \n "_s, false);
    ASSERT_EQ(view->view().codeBlockCount(), 2);
    EXPECT_EQ(view->view().paragraphCount(), 2);
    EXPECT_EQ(view->view().codeLabelOf(1), u"CODE"_s);
    // The second card follows the first with the two cards' margins between them and nothing else.
    EXPECT_DOUBLE_EQ(view->view().codeBlockRect(1).top(), view->view().codeBlockRect(0).bottom() + 16);
}

TEST_F(AIMarkdownMessageTest, DraggingSelectsTheShownTextAndCopyTakesItWithoutMarkers)
{
    show(u"Có **đậm** và `mã` ở đây.\nDòng hai"_s, false);
    const AIMarkdownLayout& layout = view->view();
    const QRectF first = layout.paragraphRect(0);
    const QRectF second = layout.paragraphRect(1);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(int(first.left()) + 1, int(first.center().y())));
    QTest::mouseMove(view, QPoint(int(second.right()) - 1, int(second.center().y())));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(int(second.right()) - 1, int(second.center().y())));
    EXPECT_EQ(view->selectedText(), u"Có đậm và mã ở đây.\nDòng hai"_s);
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"Có đậm và mã ở đây.\nDòng hai"_s);
}

TEST_F(AIMarkdownMessageTest, AStreamedPieceRelaysOnlyTheLinesItTouched)
{
    QString answer = u"# Kế hoạch\n"_s;
    for (int i = 0; i < 30; ++i)
        answer += u"Dòng %1 với **đậm** và `mã`.\n"_s.arg(i);
    show(answer + u"Đang"_s, true);
    show(answer + u"Đang viết"_s, true);
    EXPECT_EQ(view->view().relaidParagraphs(), 1);
    EXPECT_EQ(view->view().paragraphText(31), u"Đang viết"_s);
    // A new width lays out every line again.
    page.resize(400, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->view().relaidParagraphs(), view->view().paragraphCount());
}

TEST_F(AIMarkdownMessageTest, APaintReachingPartOfALongAnswerDrawsThatPartAsAWholePaintDoes)
{
    QString answer;
    for (int i = 0; i < 60; ++i)
        answer += u"Dòng %1 với **đậm** và `mã`.\n"_s.arg(i);
    answer += u"```cpp\nint x = 1;\n```\nCuối."_s;
    show(answer, true);
    const auto& layout = view->view();
    const QSize size(view->width(), static_cast<int>(std::ceil(layout.height())) + 20);
    const auto paintWithin = [&](std::optional<QRect> clip) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (clip)
            painter.setClipRect(*clip);
        layout.paint(painter, QPointF(0, 10));
        return image;
    };
    const QImage whole = paintWithin(std::nullopt);
    // A band through the middle lines, one cutting a line in half, and the code block with the last line.
    for (const QRect band : {QRect(0, size.height() / 2, size.width(), 60),
                             QRect(0, size.height() / 3 + 7, size.width(), 5),
                             QRect(0, size.height() - 120, size.width(), 120)}) {
        EXPECT_EQ(paintWithin(band).copy(band), whole.copy(band)) << band.y();
    }
}

TEST_F(AIMarkdownMessageTest, TheTextFollowsAThemeSwitch)
{
    show(u"## Mục\nvăn bản"_s, false);
    EXPECT_EQ(view->view().style().text, QColor::fromRgb(0xFF1E293B));
    page.setPalette(test::darkPalette());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->view().style().text, QColor(Qt::white));
    EXPECT_EQ(view->view().style().primary, test::darkPalette().color(QPalette::Active, QPalette::Highlight));
}

// Pictures of the view's states in both themes, for a person to look at.
TEST(AIMarkdownPictures, StatesInBothThemes)
{
    const QString dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        QWidget page;
        page.setPalette(dark ? test::darkPalette() : test::lightPalette());
        page.setAutoFillBackground(true);
        page.resize(560, 760);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new AIMarkdownMessage({}, true, &page));
        column->addWidget(new AIMarkdownMessage(
            u"# Kế hoạch triển khai\nBước đầu là **cài đặt** gói `zentrivo-cli` rồi chạy lệnh:\n"
            u"```bash\nzentrivo-cli init --workspace nhom-du-an\n```\n"
            u"## Lưu ý\n- Mục này hiện như viết, cả <b>thẻ HTML</b> và [liên kết](https://example.org).\n"
            u"### Chi tiết\nDòng cuối có ****, *một dấu sao* và ``.\n"
            u"```\nmột khối không có tên ngôn ngữ, với một dòng rất dài cần được ngắt xuống dòng cho vừa khung\n```"_s,
            false, &page));
        column->addWidget(new AIMarkdownMessage(u"Câu trả lời đang được viết với `mã`"_s, true, &page));
        column->addStretch(1);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(dir + (dark ? u"/ai-markdown-dark.png"_s : u"/ai-markdown-light.png"_s)));
    }
}

} // namespace
} // namespace zv
