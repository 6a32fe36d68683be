#include "core/l10n/l10n_providers.h"
#include "features/navigation/bottom_nav_badges.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "platform/router/router.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

// The room list stream, the room list value and the feed state as a test sets them; their services do not
// exist yet, so the bar reads them through this.
class TestBottomNavSource : public BottomNavSource
{
public:
    std::optional<QList<BottomNavRoom>> streamedRooms() const override { return streamed; }
    std::optional<QList<BottomNavRoom>> roomList() const override { return list; }
    FeedBadgeState feed() const override { return feedState; }
    void markFeedAsSeen() override { ++feedSeenCalls; }

    void set(std::optional<QList<BottomNavRoom>> stream, std::optional<QList<BottomNavRoom>> value, FeedBadgeState feed)
    {
        streamed = std::move(stream);
        list = std::move(value);
        feedState = feed;
        emit changed();
    }

    std::optional<QList<BottomNavRoom>> streamed;
    std::optional<QList<BottomNavRoom>> list;
    FeedBadgeState feedState;
    int feedSeenCalls = 0;
};

BottomNavRoom joined(int unread)
{
    return {u"!j%1:x"_s.arg(unread), u"join"_s, unread, false};
}

struct BadgeCase
{
    const char* name;
    std::optional<QList<BottomNavRoom>> streamed;
    std::optional<QList<BottomNavRoom>> list;
    FeedBadgeState feed;
    QString messages;
    QString contacts;
    QString feedText;
    bool feedDot;
};

void PrintTo(const BadgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class BottomNavBadgesTest : public ::testing::TestWithParam<BadgeCase>
{
protected:
    WorkspaceEnvironment env;
};

TEST_P(BottomNavBadgesTest, ShowsTheCountsThatWait)
{
    const BadgeCase& c = GetParam();
    TestBottomNavSource source;
    QWidget window;
    window.resize(500, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    auto* bar = new VanuBottomNav(*env.container, &source, 0, {}, &window);
    layout->addWidget(bar);
    window.show();
    source.set(c.streamed, c.list, c.feed);
    EXPECT_EQ(bar->badgeTextOf(0), c.messages);
    EXPECT_EQ(bar->badgeTextOf(1), c.contacts);
    EXPECT_EQ(bar->badgeTextOf(2), c.feedText);
    EXPECT_EQ(bar->showsDotOf(2), c.feedDot);
    EXPECT_EQ(bar->badgeTextOf(3), QString());
    EXPECT_EQ(bar->badgeTextOf(4), QString());
}

const BottomNavRoom kInvite{u"!inv:x"_s, u"invite"_s, 7, false};
const BottomNavRoom kSpace{u"!space:x"_s, u"join"_s, 12, true};
const BottomNavRoom kLeft{u"!left:x"_s, u"leave"_s, 5, false};

INSTANTIATE_TEST_SUITE_P(
    Table, BottomNavBadgesTest,
    ::testing::Values(
        BadgeCase{"NinetyNineStaysACount", QList{joined(60), joined(39)}, std::nullopt, {}, u"99"_s, {}, {}, false},
        BadgeCase{"HundredBecomes99Plus", QList{joined(60), joined(40)}, std::nullopt, {}, u"99+"_s, {}, {}, false},
        BadgeCase{"InviteCountsOnceOnBothTabs", QList{kInvite, joined(0)}, std::nullopt, {}, u"1"_s, u"1"_s, {}, false},
        BadgeCase{"SpaceAddsNothing", QList{kSpace}, std::nullopt, {}, {}, {}, {}, false},
        BadgeCase{"LeftRoomAddsNothing", QList{kLeft, joined(2)}, std::nullopt, {}, u"2"_s, {}, {}, false},
        BadgeCase{"ListValueWhileTheStreamHasNone", std::nullopt, QList{joined(4)}, {}, u"4"_s, {}, {}, false},
        BadgeCase{"StreamWinsOverTheListValue", QList{joined(1)}, QList{joined(50)}, {}, u"1"_s, {}, {}, false},
        BadgeCase{"NothingKnownShowsNothing", std::nullopt, std::nullopt, {}, {}, {}, {}, false},
        BadgeCase{"FeedCountHidesTheDot", std::nullopt, std::nullopt, {3, true}, {}, {}, u"3"_s, false},
        BadgeCase{"FeedDotWithoutCount", std::nullopt, std::nullopt, {0, true}, {}, {}, {}, true},
        BadgeCase{"FeedCountFrom100", std::nullopt, std::nullopt, {250, false}, {}, {}, u"99+"_s, false}),
    [](const auto& info) { return std::string(info.param.name); });

class BottomNavTest : public ::testing::Test
{
protected:
    WorkspaceEnvironment env;
    TestBottomNavSource source;
};

TEST_F(BottomNavTest, FeedTapMarksTheFeedSeenAndRoutesOnlyToOtherTabs)
{
    platform::router::RouterConfig config;
    for (const QString& path : {u"/chat"_s, u"/contacts"_s, u"/feed"_s, u"/discover"_s, u"/profile"_s})
        config.routes.push_back({.path = path, .builder = [](const auto&) { return nullptr; }});
    config.initialLocation = u"/feed"_s;
    platform::router::Router router(config);

    QWidget window;
    window.resize(500, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    auto* bar = qobject_cast<VanuBottomNav*>(createVanuBottomNav(*env.container, &source, &router, 2));
    ASSERT_NE(bar, nullptr);
    layout->addWidget(bar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(source.feedSeenCalls, 1);
    EXPECT_EQ(router.location(), u"/feed"_s);

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(source.feedSeenCalls, 1);
    EXPECT_EQ(router.location(), u"/contacts"_s);
}

struct WindowCase
{
    int width;
    int height;
    int barHeight;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class BottomNavWindow : public BottomNavTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(BottomNavWindow, TakesNoSpaceInWideWindows)
{
    QWidget window;
    window.resize(GetParam().width, GetParam().height);
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    auto* bar = new VanuBottomNav(*env.container, &source, 0, {}, &window);
    layout->addWidget(bar);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->height(), GetParam().barHeight);
}

INSTANTIATE_TEST_SUITE_P(Table, BottomNavWindow,
                         ::testing::Values(WindowCase{1000, 700, 0}, WindowCase{500, 900, 60}, WindowCase{650, 600, 0},
                                           WindowCase{600, 600, 60}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct LabelCase
{
    const char* code;
    QStringList labels;
};

void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.code;
}

class BottomNavLabels : public BottomNavTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(BottomNavLabels, FollowTheCatalogueLanguage)
{
    ASSERT_TRUE(env.container->read(localeProvider).setLocale(QString::fromLatin1(GetParam().code)));
    VanuBottomNav bar(*env.container, &source, 0, {});
    QStringList labels;
    for (int index = 0; index < VanuBottomNav::kTabCount; ++index)
        labels << bar.labelOf(index);
    EXPECT_EQ(labels, GetParam().labels);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BottomNavLabels,
    ::testing::Values(LabelCase{"vi", {u"Tin nhắn"_s, u"Danh bạ"_s, u"Dadu vu"_s, u"Khám phá"_s, u"Cá nhân"_s}},
                      LabelCase{"en", {u"Messages"_s, u"Contacts"_s, u"Feed"_s, u"Discover"_s, u"Profile"_s}},
                      LabelCase{"zh", {u"消息"_s, u"联系人"_s, u"动态"_s, u"发现"_s, u"个人中心"_s}},
                      LabelCase{"km", {u"សារ"_s, u"ទំនាក់ទំនង"_s, u"ផ្ទាំងព័ត៌មាន"_s, u"ស្វែងរក"_s, u"ផ្ទាល់ខ្លួន"_s}}),
    [](const auto& info) { return std::string(info.param.code); });

class BottomNavScreenshot : public BottomNavTest, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(BottomNavScreenshot, BarWithBadges)
{
    env.setThemeMode(GetParam());
    source.set(QList{joined(60), joined(45), kInvite}, std::nullopt, {0, true});
    QWidget window;
    window.resize(420, 160);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto* bar = new VanuBottomNav(*env.container, &source, 0, {}, &window);
    layout->addWidget(bar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(250);
    const QString name = GetParam() == ThemeMode::dark ? u"bottom-nav-dark"_s : u"bottom-nav-light"_s;
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(window, name));
}

INSTANTIATE_TEST_SUITE_P(Themes, BottomNavScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return std::string(info.param == ThemeMode::dark ? "dark" : "light"); });

} // namespace
} // namespace zv
