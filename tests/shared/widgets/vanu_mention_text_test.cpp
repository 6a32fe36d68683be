#include "shared/widgets/vanu_mention_text.h"

#include "shared/widgets/message_document.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/shared/widgets/widget_test_support.h"
#include "tests/shared/widgets/mention_text_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

using test::centreOf;

const QString kMentionRoom = u"!team:example.org"_s;

QString linesOf(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << u"Dòng số %1 của tin nhắn dài"_s.arg(i + 1);
    return lines.join(u'\n');
}

// The first document position whose character satisfies `test`.
template <class Test>
int findCharacter(const VanuMentionText& text, Test test)
{
    QTextDocument* document = text.document();
    for (int position = 0; position < document->characterCount(); ++position) {
        if (test(*document, position))
            return position;
    }
    return -1;
}

class MentionTextWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services_.participants->rooms.insert(
            kMentionRoom, RoomParticipants{{{u"@lan:example.org"_s, u"Lan Phạm"_s, {}}, {u"@minh:example.org"_s, u"Minh"_s, {}}}, 1});
    }

    std::unique_ptr<VanuMentionText> shown(const QString& body, int width = 420)
    {
        auto text = std::make_unique<VanuMentionText>(body, kMentionRoom);
        text->setPalette(test::lightPalette());
        text->resize(width, text->heightForWidth(width));
        text->show();
        return text;
    }

    void click(VanuMentionText& text, QPoint at) { QTest::mouseClick(&text, Qt::LeftButton, {}, at); }

    test::InstalledServices services_;
};

struct FoldCase
{
    const char* name;
    QString body;
    bool folds;
};

void PrintTo(const FoldCase& c, std::ostream* out)
{
    *out << c.name;
}

class Folding : public MentionTextWidget, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(Folding, LongBodiesFoldToTwelveLines)
{
    auto text = shown(GetParam().body);
    EXPECT_EQ(text->isFolded(), GetParam().folds);
    EXPECT_EQ(text->toggleLabel(), GetParam().folds ? u"Xem thêm"_s : QString());
    if (!GetParam().folds)
        return;
    EXPECT_EQ(text->visibleLineCount(), 12);
    const int foldedHeight = text->height();

    click(*text, text->toggleRect().center());
    EXPECT_TRUE(text->isExpanded());
    EXPECT_FALSE(text->isFolded());
    EXPECT_EQ(text->toggleLabel(), u"Thu gọn"_s);
    EXPECT_GT(text->visibleLineCount(), 12);
    EXPECT_GT(text->heightForWidth(text->width()), foldedHeight);
}

INSTANTIATE_TEST_SUITE_P(Limits, Folding,
                         ::testing::Values(FoldCase{"Chars900", QString(900, u'a').replace(u"aaaaaaaaa"_s, u"aaaaaaaa "_s), false},
                                           FoldCase{"Chars901", QString(901, u'a').replace(u"aaaaaaaaa"_s, u"aaaaaaaa "_s), true},
                                           FoldCase{"Lines14", linesOf(14), false},
                                           FoldCase{"Lines15", linesOf(15), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MentionTextWidget, SearchQueryShowsLongBodyInFullWithItsToggle)
{
    auto text = shown(linesOf(20));
    text->setSearchQuery(u"dong so 20"_s);
    EXPECT_FALSE(text->isFolded());
    EXPECT_EQ(text->visibleLineCount(), 20);
    EXPECT_EQ(text->toggleLabel(), u"Xem thêm"_s);
    const bool highlighted = std::any_of(text->spans().begin(), text->spans().end(), [](const MessageSpan& span) {
        return span.style.background.has_value() && span.text == u"Dòng số 20"_s;
    });
    EXPECT_TRUE(highlighted);
}

TEST_F(MentionTextWidget, LinkTapGoesToTheUrlLauncher)
{
    auto text = shown(u"Tài liệu ở https://docs.example.org/q3 nhé"_s);
    const int link = findCharacter(*text, [](const QTextDocument& d, int p) { return MessageDocument::linkAt(d, p).has_value(); });
    ASSERT_GE(link, 0);
    click(*text, centreOf(*text, link + 3));
    ASSERT_EQ(services_.launcher->launched.size(), 1);
    EXPECT_EQ(services_.launcher->launched.first(), QUrl(u"https://docs.example.org/q3"_s));
}

TEST_F(MentionTextWidget, HtmlLinkToALocalFileIsNeverLaunched)
{
    auto text = shown(u"<p>Mở <a href=\"file:///etc/passwd\">tệp này</a> hoặc <a href=\"https://ok.example\">trang này</a></p>"_s);
    const QString plain = text->document()->toPlainText();
    click(*text, centreOf(*text, int(plain.indexOf(u"tệp"_s)) + 1));
    EXPECT_TRUE(services_.launcher->launched.isEmpty());
    click(*text, centreOf(*text, int(plain.indexOf(u"trang"_s)) + 1));
    ASSERT_EQ(services_.launcher->launched.size(), 1);
    EXPECT_EQ(services_.launcher->launched.first().host(), u"ok.example"_s);
}

TEST_F(MentionTextWidget, PersonPillOpensTheProfileAndGroupPillDoesNot)
{
    auto text = shown(u"@here nhờ @Lan Phạm xem giúp"_s);
    const int group = findCharacter(*text, [](const QTextDocument& d, int p) {
        const auto pill = MessageDocument::pillAt(d, p);
        return pill && pill->isGroup;
    });
    const int person = findCharacter(*text, [](const QTextDocument& d, int p) {
        const auto pill = MessageDocument::pillAt(d, p);
        return pill && !pill->isGroup;
    });
    ASSERT_GE(group, 0);
    ASSERT_GE(person, 0);
    click(*text, centreOf(*text, group));
    EXPECT_TRUE(services_.actions->profiles.isEmpty());
    click(*text, centreOf(*text, person));
    ASSERT_EQ(services_.actions->profiles.size(), 1);
    EXPECT_EQ(services_.actions->profiles.first(), std::make_pair(u"@lan:example.org"_s, kMentionRoom));
}

TEST_F(MentionTextWidget, PermalinkToAStrangerOpensInsideTheApp)
{
    auto text = shown(u"xem https://matrix.to/#/@zed:other.org"_s);
    const int link = findCharacter(*text, [](const QTextDocument& d, int p) { return MessageDocument::linkAt(d, p).has_value(); });
    ASSERT_GE(link, 0);
    click(*text, centreOf(*text, link + 2));
    EXPECT_TRUE(services_.launcher->launched.isEmpty());
    ASSERT_EQ(services_.actions->profiles.size(), 1);
    EXPECT_EQ(services_.actions->profiles.first().first, u"@zed:other.org"_s);
}

TEST_F(MentionTextWidget, SpansAreReusedUntilTheMemberStateChanges)
{
    auto text = shown(u"cc @lan:example.org"_s);
    ASSERT_EQ(text->spans().last().pill.label, u"Lan Phạm"_s);
    const int builds = text->spanBuildCount();
    text->setSearchQuery(u"cc"_s);
    text->resize(300, text->heightForWidth(300));
    EXPECT_EQ(text->spans().first().text, u"cc"_s);
    EXPECT_EQ(text->spanBuildCount(), builds);

    // The member renames herself: same member count, new member-state version.
    services_.participants->rooms[kMentionRoom] =
        RoomParticipants{{{u"@lan:example.org"_s, u"Chị Lan"_s, {}}, {u"@minh:example.org"_s, u"Minh"_s, {}}}, 2};
    EXPECT_EQ(text->spans().last().pill.label, u"Chị Lan"_s);
    EXPECT_EQ(text->spanBuildCount(), builds + 1);
}

TEST_F(MentionTextWidget, ThemeChangeRebuildsWithTheDarkColours)
{
    auto text = shown(u"www.example.org"_s);
    ASSERT_EQ(text->spans().first().kind, MessageSpanKind::link);
    EXPECT_EQ(text->spans().first().style.color, AppTheme::light().colorScheme.primary);
    text->setPalette(test::darkPalette());
    EXPECT_EQ(text->spans().first().style.color, QColor::fromRgba(0xFF93C5FD));
}

TEST_F(MentionTextWidget, SecondaryPressReportsItsGlobalPosition)
{
    auto text = shown(u"tin nhắn"_s);
    std::optional<QPoint> reported;
    text->setOnSecondaryTap([&](const QPoint& global) { reported = global; });
    QTest::mousePress(text.get(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, text->mapToGlobal(QPoint(5, 5)));
    QTest::mouseRelease(text.get(), Qt::RightButton, {}, QPoint(5, 5));
}

TEST_F(MentionTextWidget, SelectedTextCopiesPillsAsNames)
{
    auto text = shown(u"chào @Minh nhé"_s);
    text->setSelectable(true);
    text->setFocus();
    QTest::keyClick(text.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"chào @Minh nhé"_s);
}

TEST_F(MentionTextWidget, EmptyBodyTakesNoSpace)
{
    VanuMentionText text;
    EXPECT_EQ(text.sizeHint(), QSize(0, 0));
    EXPECT_EQ(text.heightForWidth(300), 0);
}

TEST_F(MentionTextWidget, TableAndTextLayOutWithoutBlankLines)
{
    auto text = shown(u"Lịch:\n| Việc | Hạn |\n|---|---|\n| Báo cáo | Thứ 6 |\nhết"_s);
    QTextDocument* document = text->document();
    int tables = 0;
    for (auto it = document->rootFrame()->begin(); !it.atEnd(); ++it)
        tables += it.currentFrame() ? 1 : 0;
    EXPECT_EQ(tables, 1);
    EXPECT_TRUE(document->toPlainText().startsWith(u"Lịch:"_s));
    EXPECT_TRUE(document->toPlainText().endsWith(u"hết"_s));
    EXPECT_FALSE(document->toPlainText().contains(u"\n\n\n"_s));
}

} // namespace
