// The mention box and the emoji, formatting and quick message sheets as real widgets over a page: what they show,
// what a tap hands to the composer, which of them stay open, in both themes (with screenshots).
#include "features/chat_room/composer_sheets/composer_sheets.h"
#include "features/chat_room/composer_sheets/mention_suggestion_box.h"
#include "features/chat_room/composer_text/composer_formatting.h"
#include "features/chat_room/composer_text/mention_suggestions.h"
#include "shared/widgets/draggable_sheet.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

ComposerParticipant member(const QString& localPart, const QString& name)
{
    return {.userId = u"@"_s + localPart + u":vanu.example"_s, .displayName = name, .avatarUrl = {},
        .membership = u"join"_s};
}

std::vector<ComposerParticipant> room(int extraMembers = 0)
{
    std::vector<ComposerParticipant> members{member(u"mai"_s, u"Trần Mai"_s),
        member(u"long"_s, u"Nguyễn Văn Long"_s), member(u"ngoc"_s, u"Hoàng Ngọc"_s),
        // Names are shown as they are, never as markup.
        member(u"tag"_s, u"<b>Đậm</b> &amp;"_s), member(u"bridge=2f"_s, u"Cầu nối"_s)};
    for (int i = 0; i < extraMembers; ++i)
        members.push_back(member(u"nv%1"_s.arg(i), u"Nhân viên %1"_s.arg(i)));
    return members;
}

class ComposerSheetsTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(480, 800);
        page_ = new QWidget(window_.get());
        page_->setGeometry(window_->rect());
        window_->show();
    }

    QString themeName() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }

    bool screenshot(const QString& name)
    {
        QCoreApplication::processEvents();
        return env_.screenshot(*window_, name + u'_' + themeName());
    }

    static void tap(QWidget* widget, QPoint at = {})
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }

    WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    QWidget* page_ = nullptr;
    ComposerTextController controller_;
};

TEST_P(ComposerSheetsTest, MentionBoxListsCandidatesAndATapInsertsTheRowsName)
{
    // The box sits above the composer in a column and takes no room while it has nothing to offer.
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* box = new MentionSuggestionBox(page_);
    column->addWidget(box);
    auto* composerStandIn = new QWidget(page_);
    composerStandIn->setFixedHeight(56);
    column->addWidget(composerStandIn);
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->isVisible());

    controller_.setValue(ComposerValue::collapsed(u"Chào @"_s, 6));
    MentionSuggestionState state = detectMention(controller_.value(), room());
    box->setState(state);
    column->activate();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->headerText(), u"Enter / Tab chọn nhanh • ↑ ↓ di chuyển • Esc đóng"_s);
    ASSERT_EQ(box->model()->rowCount(), 6);
    EXPECT_LE(box->height(), MentionSuggestionBox::kMaxHeight);
    EXPECT_TRUE(box->model()->index(0).data(MentionSuggestionModel::IsSpecialRole).toBool());
    EXPECT_EQ(box->model()->index(0).data(MentionSuggestionModel::TitleRole).toString(),
        u"Tất cả mọi người (@all)"_s);
    EXPECT_EQ(box->model()->index(4).data(MentionSuggestionModel::TitleRole).toString(), u"<b>Đậm</b> &amp;"_s);
    // An opaque id shows no subtitle.
    EXPECT_EQ(box->model()->index(5).data(MentionSuggestionModel::SubtitleRole).toString(), QString());

    // The arrow keys' highlight moves the tint; the list follows it.
    box->setState(state.moveSelection(2));
    EXPECT_FALSE(box->model()->index(0).data(MentionSuggestionModel::SelectedRole).toBool());
    EXPECT_TRUE(box->model()->index(2).data(MentionSuggestionModel::SelectedRole).toBool());
    EXPECT_TRUE(screenshot(u"composer_mention_box"_s));

    // A tap on the third row hands its index over; the composer inserts the row's name.
    QSignalSpy tapped(box, &MentionSuggestionBox::candidateTapped);
    QListView* list = box->listView();
    tap(list->viewport(), list->visualRect(box->model()->index(2)).center());
    ASSERT_EQ(tapped.count(), 1);
    const int row = tapped.first().first().toInt();
    EXPECT_EQ(row, 2);
    controller_.setValue(insertMention(controller_.value(), box->state(),
        mentionRowName(box->state().candidates[std::size_t(row)])));
    EXPECT_EQ(controller_.text(), u"Chào @Nguyễn Văn Long "_s);

    // The next detection closes the box, which then takes no room again.
    box->setState(detectMention(controller_.value(), room(), box->state()));
    EXPECT_FALSE(box->isVisible());
}

TEST_P(ComposerSheetsTest, AMentionBoxOfManyMembersScrollsInsideItsHeight)
{
    auto* box = new MentionSuggestionBox(page_);
    box->setGeometry(0, 400, 480, 180);
    box->setState(detectMention(ComposerValue::collapsed(u"@"_s, 1), room(200)));
    ASSERT_EQ(box->model()->rowCount(), 206);
    EXPECT_EQ(box->height(), MentionSuggestionBox::kMaxHeight);
    // The highlight on the last row brings it into view.
    box->setState(box->state().moveSelection(-1));
    QCoreApplication::processEvents();
    QListView* list = box->listView();
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(box->model()->index(205))));
}

TEST_P(ComposerSheetsTest, EmojiSheetInsertsEachTappedEmojiAndStaysOpen)
{
    controller_.setValue(ComposerValue::collapsed(u"Tuyệt vời"_s, 5));
    EmojiSheet* sheet = EmojiSheet::show(page_, [this](const QString& emoji) {
        controller_.setValue(insertEmoji(controller_.value(), emoji));
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->sheet()->panel()->height(), EmojiSheet::kHeight);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"emoji_sheet_title"_s)->text(), u"Biểu tượng cảm xúc (Emoji)"_s);
    QListView* grid = sheet->gridView();
    ASSERT_EQ(grid->model()->rowCount(), 109);
    // Eight square cells to a row.
    const QRect first = grid->visualRect(grid->model()->index(0, 0));
    const QRect ninth = grid->visualRect(grid->model()->index(8, 0));
    EXPECT_EQ(first.width(), first.height());
    EXPECT_EQ(ninth.left(), first.left());
    EXPECT_EQ(ninth.top(), first.bottom() + 1);
    EXPECT_EQ(grid->visualRect(grid->model()->index(7, 0)).top(), first.top());
    EXPECT_TRUE(screenshot(u"composer_emoji_sheet"_s));

    // Three taps in a row, each inserted at the caret the last one left.
    for (const int index : {0, 70, 2})
        tap(grid->viewport(), grid->visualRect(grid->model()->index(index, 0)).center());
    EXPECT_EQ(controller_.value(), ComposerValue::collapsed(u"Tuyệt😀👍😄 vời"_s, 11));
    EXPECT_TRUE(sheet->sheet()->isVisible());
    EXPECT_FALSE(sheet->sheet()->isDismissed());

    // The red heart (drawn as an icon) inserts the emoji with its variation selector, replacing a selection.
    ComposerValue selected = controller_.value();
    selected.selectionBase = 0;
    selected.selectionExtent = 5;
    controller_.setValue(selected);
    const QModelIndex heart = grid->model()->index(98, 0);
    grid->scrollTo(heart);
    EXPECT_TRUE(screenshot(u"composer_emoji_sheet_hearts"_s));
    tap(grid->viewport(), grid->visualRect(heart).center());
    EXPECT_EQ(controller_.text(), u"\u2764\uFE0F😀👍😄 vời"_s);

    // The keyboard takes the current cell too.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(controller_.text().startsWith(u"\u2764\uFE0F😃"_s));

    tap(sheet->findChild<QAbstractButton*>(u"emoji_sheet_close"_s));
    EXPECT_TRUE(sheet->sheet()->isDismissed());
}

TEST_P(ComposerSheetsTest, FormattingSheetClosesThenAppliesTheTileToTheSelection)
{
    controller_.setValue([] {
        ComposerValue value;
        value.text = u"xin chào"_s;
        value.selectionBase = 4;
        value.selectionExtent = 8;
        return value;
    }());
    bool sheetOpenAtChoice = true;
    TextFormattingSheet* sheet = nullptr;
    sheet = TextFormattingSheet::show(page_, [&](const FormattingOption& option) {
        sheetOpenAtChoice = !sheet->sheet()->isDismissed();
        controller_.setValue(option.apply(controller_.value()));
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->findChild<QLabel*>(u"text_formatting_title"_s)->text(), u"Định dạng văn bản"_s);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"text_formatting_hint"_s)->text(),
        u"Bôi đen đoạn chữ rồi chọn kiểu định dạng mong muốn"_s);
    const QList<QAbstractButton*>& tiles = sheet->tiles();
    ASSERT_EQ(tiles.size(), 8);
    QStringList labels;
    for (QAbstractButton* tile : tiles) {
        labels.append(tile->text());
        EXPECT_EQ(tile->width(), TextFormattingSheet::kTileWidth);
        // Every tile lies inside the panel, which fits its content.
        const QRect inPanel(tile->mapTo(sheet->sheet()->panel(), QPoint()), tile->size());
        EXPECT_TRUE(sheet->sheet()->panel()->rect().contains(inPanel)) << tile->text().toStdString();
    }
    EXPECT_EQ(labels, (QStringList{u"In đậm"_s, u"In nghiêng"_s, u"Gạch ngang"_s, u"Mã lệnh"_s, u"Khối mã"_s,
        u"Trích dẫn"_s, u"Danh sách"_s, u"Liên kết"_s}));
    // The tiles wrap: four to a row at this width.
    EXPECT_EQ(tiles[4]->x(), tiles[0]->x());
    EXPECT_GT(tiles[4]->y(), tiles[0]->y());
    EXPECT_EQ(tiles[3]->y(), tiles[0]->y());
    EXPECT_TRUE(screenshot(u"composer_formatting_sheet"_s));

    tap(tiles[0]);
    EXPECT_FALSE(sheetOpenAtChoice);
    EXPECT_EQ(controller_.text(), u"xin **chào**"_s);
    EXPECT_EQ(controller_.value().selectionStart(), 6);
    EXPECT_EQ(controller_.value().selectionEnd(), 10);
}

TEST_P(ComposerSheetsTest, QuickMessagesSheetSendsTheTappedTextAndLeavesTheComposer)
{
    controller_.setText(u"Đang viết dở"_s);
    QStringList sent;
    QuickMessagesSheet* sheet = QuickMessagesSheet::show(page_, [&](const QString& text) { sent.append(text); });
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->findChild<QLabel*>(u"quick_messages_title"_s)->text(), u"Tin nhắn mẫu nhanh"_s);
    QStringList rows;
    for (QAbstractButton* row : sheet->rows())
        rows.append(row->text());
    EXPECT_EQ(rows, quickMessageTexts());
    const QRect lastRow(sheet->rows().last()->mapTo(sheet->sheet()->panel(), QPoint()), sheet->rows().last()->size());
    EXPECT_TRUE(sheet->sheet()->panel()->rect().contains(lastRow));
    EXPECT_TRUE(screenshot(u"composer_quick_messages_sheet"_s));

    tap(sheet->rows()[2]);
    EXPECT_EQ(sent, QStringList{u"OK bạn nhé! 👍"_s});
    EXPECT_TRUE(sheet->sheet()->isDismissed());
    EXPECT_EQ(controller_.text(), u"Đang viết dở"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, ComposerSheetsTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    [](const auto& info) { return std::string(info.param == ThemeMode::dark ? "Dark" : "Light"); });

} // namespace
} // namespace zv::test
