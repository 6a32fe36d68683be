#include "features/discover/global_search_screen.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/widget_theme.h"
#include "tests/features/discover/shell_screen_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

class GlobalSearchTest : public ::testing::Test
{
protected:
    GlobalSearchTest() { router->push(u"/global-search"_s); }

    WorkspaceEnvironment env;
    std::unique_ptr<platform::router::Router> router = test::screenRouter(u"/discover"_s);
};

TEST_F(GlobalSearchTest, FieldHasFocusAndTabsKeepTheirPlaceholders)
{
    GlobalSearchScreen screen(router.get());
    screen.resize(480, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    test::settle();
    EXPECT_TRUE(screen.searchField()->hasFocus());
    EXPECT_EQ(screen.searchField()->placeholderText(), u"Tìm kiếm..."_s);

    QStringList titles;
    for (int i = 0; i < screen.tabBar()->count(); ++i)
        titles.append(screen.tabBar()->tabText(i));
    EXPECT_EQ(titles, (QStringList{u"Tất cả"_s, u"Mọi người"_s, u"Nhóm"_s, u"Bài viết"_s, u"Media"_s}));

    QTest::keyClicks(screen.searchField(), u"an"_s);
    EXPECT_EQ(screen.searchField()->text(), u"an"_s);
    const QStringList expected{u"Kết quả tìm kiếm tất cả"_s, u"Kết quả tìm kiếm mọi người"_s,
                               u"Kết quả tìm kiếm nhóm"_s, u"Kết quả tìm kiếm bài viết"_s,
                               u"Kết quả tìm kiếm media"_s};
    for (int i = 0; i < expected.size(); ++i) {
        screen.tabBar()->setCurrentIndex(i);
        EXPECT_EQ(screen.currentPlaceholder(), expected[i]);
        EXPECT_EQ(screen.pages()->currentIndex(), i);
    }
    EXPECT_EQ(screen.searchField()->text(), u"an"_s);
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, u"/global-search"_s}));
}

TEST_F(GlobalSearchTest, FilterIconPushesTheFilterAndBackPops)
{
    GlobalSearchScreen screen(router.get());
    screen.filterButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, u"/global-search"_s, u"/filter"_s}));
    router->pop();
    screen.backButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), QStringList{u"/discover"_s});
}

TEST_F(GlobalSearchTest, FollowsAThemeSwitchedWhileOpenAndKeepsWhatWasTyped)
{
    env.setThemeMode(ThemeMode::light);
    GlobalSearchScreen screen(router.get());
    screen.resize(480, 760);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    test::settle();
    const QColor lightBackground = screen.palette().color(QPalette::Window);
    const QString lightField = screen.searchField()->styleSheet();
    QTest::keyClicks(screen.searchField(), u"an"_s);
    screen.tabBar()->setCurrentIndex(2);

    env.setThemeMode(ThemeMode::dark);
    test::settle();
    const auto dark = WidgetTheme::of(nullptr);
    ASSERT_TRUE(dark.isDark());
    EXPECT_NE(screen.palette().color(QPalette::Window), lightBackground);
    EXPECT_EQ(screen.palette().color(QPalette::Window), AppColors::background(dark));
    EXPECT_NE(screen.searchField()->styleSheet(), lightField);
    EXPECT_TRUE(screen.searchField()->styleSheet().contains(AppColors::background(dark).name()));
    EXPECT_EQ(screen.searchField()->text(), u"an"_s);
    EXPECT_EQ(screen.pages()->currentIndex(), 2);
    EXPECT_TRUE(test::shoot(screen, u"global_search_switched_to_dark"_s));
}

class FilterTest : public GlobalSearchTest
{
protected:
    FilterTest() { router->push(u"/filter"_s); }
};

struct ChipCase
{
    int section;
    const char* chip;
    bool selected;
};

void PrintTo(const ChipCase& c, std::ostream* os)
{
    *os << c.section << ' ' << c.chip;
}

class FilterChips : public FilterTest, public ::testing::WithParamInterface<ChipCase>
{
};

TEST_P(FilterChips, FirstChipOfEachSectionIsSelectedAndTapsChangeNothing)
{
    FilterScreen screen(router.get());
    auto* chip = screen.chip(GetParam().section, QString::fromUtf8(GetParam().chip));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(FilterScreen::isSelected(chip), GetParam().selected);
    chip->click();
    EXPECT_EQ(FilterScreen::isSelected(chip), GetParam().selected);
    EXPECT_TRUE(FilterScreen::isSelected(screen.chip(GetParam().section, FilterScreen::sections()[GetParam().section].chips[0])));
}

INSTANTIATE_TEST_SUITE_P(Table, FilterChips,
                         ::testing::Values(ChipCase{0, "Mọi lúc", true}, ChipCase{0, "Hôm nay", false},
                                           ChipCase{0, "Tháng này", false}, ChipCase{1, "Tất cả", true},
                                           ChipCase{1, "Địa điểm", false}, ChipCase{2, "Mọi người", true},
                                           ChipCase{2, "Nhóm đã tham gia", false}));

TEST_F(FilterTest, ResetDoesNothing)
{
    FilterScreen screen(router.get());
    EXPECT_EQ(screen.resetButton()->text(), u"Đặt lại"_s);
    EXPECT_TRUE(screen.resetButton()->isEnabled());
    screen.resetButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router).size(), 3);
}

class FilterClosing : public FilterTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FilterClosing, CloseAndApplyReturnToTheSearch)
{
    FilterScreen screen(router.get());
    EXPECT_EQ(screen.applyButton()->text(), u"Áp dụng"_s);
    if (GetParam())
        screen.applyButton()->click();
    else
        screen.closeButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, u"/global-search"_s}));
}

INSTANTIATE_TEST_SUITE_P(Table, FilterClosing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Apply" : "Close"; });

class SearchScreenshot : public GlobalSearchTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(SearchScreenshot, SearchAndFilter)
{
    env.setThemeMode(GetParam());
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    GlobalSearchScreen search(router.get());
    search.resize(480, 760);
    search.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
    EXPECT_TRUE(test::shoot(search, u"global_search_"_s + mode));
    FilterScreen filter(router.get());
    filter.resize(480, 760);
    filter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&filter));
    EXPECT_TRUE(test::shoot(filter, u"filter_"_s + mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, SearchScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv
