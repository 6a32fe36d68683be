// The full emoji picker: its catalogue, its search and the picker as a real widget (dialog and sheet).
#include "features/chat_cards/full_emoji_catalogue.h"
#include "features/chat_cards/full_emoji_picker_dialog.h"

#include "tests/features/chat_room/themed_page_test.h"
#include "tests/support/case_names.h"

#include <QDialog>
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TEST(FullEmojiCatalogueTable, SixCategoriesOf242DistinctEmoji)
{
    const auto& categories = FullEmojiCatalogue::categories();
    ASSERT_EQ(categories.size(), 6u);
    const std::vector<std::pair<QString, qsizetype>> expected{{u"Phổ biến"_s, 30}, {u"Mặt cười"_s, 90},
        {u"Bàn tay"_s, 40}, {u"Trái tim"_s, 30}, {u"Đồ vật & Biểu tượng"_s, 40}, {u"Động vật & Tự nhiên"_s, 40}};
    QSet<QString> distinct;
    for (size_t i = 0; i < categories.size(); ++i) {
        EXPECT_EQ(categories[i].name, expected[i].first);
        EXPECT_EQ(categories[i].emoji.size(), expected[i].second) << categories[i].name.toStdString();
        EXPECT_EQ(QSet<QString>(categories[i].emoji.begin(), categories[i].emoji.end()).size(),
                  categories[i].emoji.size());
        for (const QString& emoji : categories[i].emoji)
            distinct.insert(emoji);
    }
    EXPECT_EQ(distinct.size(), 242);
    for (const QString& popular : categories[0].emoji)
        EXPECT_FALSE(FullEmojiCatalogue::keywordsOf(popular).isEmpty());
    EXPECT_TRUE(FullEmojiCatalogue::keywordsOf(u"😀"_s).isEmpty());
}

struct SearchCase
{
    std::string what;
    QString field;
    QStringList result;
    qsizetype count = -1;
};

class EmojiSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(EmojiSearch, Finds)
{
    const SearchCase& c = GetParam();
    const QStringList found = FullEmojiCatalogue::search(FullEmojiCatalogue::normalizedQuery(c.field));
    if (c.count >= 0)
        EXPECT_EQ(found.size(), c.count);
    else
        EXPECT_EQ(found, c.result);
}

INSTANTIATE_TEST_SUITE_P(Queries, EmojiSearch, ::testing::Values(
    SearchCase{"tim", u"tim"_s, {u"❤️"_s, u"😍"_s, u"💖"_s}},
    SearchCase{"tim capitalised with spaces", u"  Tim "_s, {u"❤️"_s, u"😍"_s, u"💖"_s}},
    SearchCase{"love", u"love"_s, {u"❤️"_s, u"😍"_s, u"🥰"_s, u"😘"_s}},
    SearchCase{"cuoi", u"cuoi"_s, {u"😆"_s, u"🤣"_s}},
    SearchCase{"haha", u"haha"_s, {u"😆"_s, u"🤣"_s}},
    SearchCase{"ok", u"ok"_s, {u"👍"_s, u"👌"_s}},
    SearchCase{"sao", u"sao"_s, {u"✨"_s, u"🤩"_s, u"🌟"_s}},
    SearchCase{"accented tuc", u"tức"_s, {u"😡"_s}},
    SearchCase{"unaccented tuc", u"tuc"_s, {}},
    SearchCase{"khoc", u"khoc"_s, {u"😭"_s}},
    SearchCase{"accented khoc", u"khóc"_s, {}},
    SearchCase{"one letter o", u"o"_s, {}, 25},
    SearchCase{"emoji itself", u"😀"_s, {u"😀"_s}},
    SearchCase{"heart without selector", u"❤"_s, {u"❤️"_s}},
    SearchCase{"fire once at its popular place", u"fire"_s, {u"🔥"_s}},
    SearchCase{"thumbs up emoji once", u"👍"_s, {u"👍"_s}},
    SearchCase{"nothing", u"zzz"_s, {}},
    SearchCase{"blank", u"   "_s, {}}),
    test::CaseName{});

class FullEmojiPicker : public test::ThemedPageTest {};

TEST_P(FullEmojiPicker, TabsSearchAndTapsThatKeepItOpen)
{
    window_->resize(900, 700);
    page_->setGeometry(window_->rect());
    QStringList picked;
    FullEmojiPickerDialog* picker = FullEmojiPickerDialog::show(page_, [&](const QString& e) { picked << e; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(picker->isDialog());
    auto* dialog = qobject_cast<QDialog*>(picker->window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), QSize(460, 480));
    EXPECT_FALSE(picker->searchField()->hasFocus());
    EXPECT_TRUE(picker->showsTabs());
    EXPECT_EQ(picker->tabBar()->currentIndex(), 0);
    EXPECT_EQ(picker->shownEmoji(), FullEmojiCatalogue::categories()[0].emoji);
    EXPECT_EQ(picker->closeButton()->toolTip(), u"Đóng"_s);
    const auto cellAt = [picker](int row) { return picker->grid()->visualRect(picker->grid()->model()->index(row, 0)); };
    EXPECT_EQ(cellAt(5).top(), cellAt(0).top());
    EXPECT_GT(cellAt(6).top(), cellAt(0).top());
    EXPECT_EQ(cellAt(6).left(), cellAt(0).left());
    EXPECT_TRUE(env_.screenshot(*dialog, u"emoji_picker_tab_"_s + themeName()));

    picker->tabBar()->setCurrentIndex(3);
    EXPECT_EQ(picker->shownEmoji().size(), 30);
    EXPECT_EQ(picker->shownEmoji().first(), u"❤️"_s);

    picker->searchField()->setText(u"tim"_s);
    EXPECT_FALSE(picker->showsTabs());
    EXPECT_EQ(picker->shownEmoji(), (QStringList{u"❤️"_s, u"😍"_s, u"💖"_s}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*dialog, u"emoji_picker_search_"_s + themeName()));
    picker->activate(1);
    picker->activate(2);
    EXPECT_EQ(picked, (QStringList{u"😍"_s, u"💖"_s}));
    EXPECT_TRUE(dialog->isVisible());

    picker->searchField()->setText(u"zzz"_s);
    EXPECT_TRUE(picker->showsNoResult());
    picker->searchField()->clear();
    EXPECT_TRUE(picker->showsTabs());
    EXPECT_FALSE(picker->showsNoResult());
    EXPECT_EQ(picker->tabBar()->currentIndex(), 3);

    QPointer<QDialog> gone(dialog);
    picker->closeButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_P(FullEmojiPicker, NarrowWindowGetsTheSheet)
{
    for (const int width : {600, 420}) {
        window_->resize(width, 800);
        page_->setGeometry(window_->rect());
        FullEmojiPickerDialog* picker = FullEmojiPickerDialog::show(page_, [](const QString&) {});
        QCoreApplication::processEvents();
        EXPECT_FALSE(picker->isDialog()) << width;
        EXPECT_EQ(picker->window(), window_.get());
        if (width == 420)
            EXPECT_TRUE(screenshot(u"emoji_picker_sheet"_s));
        picker->closePicker();
        QCoreApplication::processEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, FullEmojiPicker, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
