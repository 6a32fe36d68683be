#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "features/discover/discover_screen.h"
#include "features/discover/discover_texts.h"
#include "features/discover/discover_widgets.h"
#include "features/discover/mini_app.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "features/office/matrix_session_source.h"
#include "features/office/office_launcher.h"
#include "shared/widgets/widget_theme.h"

#include "tests/features/discover/shell_screen_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

// The Matrix service's session as a test sets it.
class TestSession : public MatrixSessionSource
{
public:
    QString homeserverUrl() const override { return url; }
    QString userId() const override { return u"@an:company.vn"_s; }

    void setHomeserver(const QString& homeserver)
    {
        url = homeserver;
        emit stateChanged();
    }

    QString url;
};

struct TextCase
{
    const char* language;
    QString title;
    QString badge; // as shown, upper-cased
    QString spotlightTitle;
    QString newsTime;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.language;
}

class DiscoverTest : public ::testing::Test
{
protected:
    DiscoverTest()
    {
        launcher.setLaunchFn([this](QUrl url, OfficeLaunchMode, std::optional<QString>) -> QCoro::Task<bool> {
            launched.append(url);
            co_return true;
        });
    }

    std::unique_ptr<DiscoverScreen> open()
    {
        auto screen = std::make_unique<DiscoverScreen>(*env.container, router.get(), &launcher, nullptr);
        screen->resize(480, 900);
        screen->show();
        return screen;
    }

    static QStringList labels(const QList<discover::MiniAppTile*>& tiles)
    {
        QStringList out;
        for (const auto* tile : tiles)
            out.append(tile->app().label);
        return out;
    }

    WorkspaceEnvironment env;
    TestSession session;
    OfficeLauncher launcher{{QUrl(u"https://office.company.vn"_s), u"company.vn"_s}, &session};
    QList<QUrl> launched;
    std::unique_ptr<platform::router::Router> router = test::screenRouter(u"/discover"_s);
};

class DiscoverTexts_ : public DiscoverTest, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(DiscoverTexts_, FollowTheCatalogueLanguage)
{
    env.container->read(localeProvider).setLocale(QString::fromLatin1(GetParam().language));
    auto screen = open();
    EXPECT_EQ(screen->headerTitle()->text(), GetParam().title);
    EXPECT_EQ(screen->spotlightBadge()->text(), GetParam().badge);
    const QStringList shown = screen->shownTexts();
    EXPECT_TRUE(shown.contains(GetParam().spotlightTitle)) << shown.join(u" | "_s).toStdString();
    EXPECT_TRUE(shown.contains(GetParam().newsTime));
    // Headlines and tile labels are the same in every language.
    EXPECT_TRUE(shown.contains(u"Công nghệ AI đang thay đổi cách chúng ta làm việc"_s));
    EXPECT_EQ(labels(screen->tiles()).value(0), u"Lịch & Task"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiscoverTexts_,
    ::testing::Values(
        TextCase{"vi", u"Khám phá"_s, u"MỚI"_s, (u"Trợ lý "_s + DiscoverScreen::assistantName()).trimmed(), u"2 giờ trước"_s},
        TextCase{"en", u"Discover"_s, u"NEW"_s, (DiscoverScreen::assistantName() + u" Assistant"_s).trimmed(), u"2 hours ago"_s},
        TextCase{"zh", u"发现"_s, u"新"_s, (DiscoverScreen::assistantName() + u" 助手"_s).trimmed(), u"2 小时前"_s},
        TextCase{"km", u"ស្វែងរក"_s, u"ថ្មី"_s, (u"ជំនួយការ "_s + DiscoverScreen::assistantName()).trimmed(), u"2 ម៉ោងមុន"_s}),
    [](const auto& info) { return std::string(info.param.language); });

TEST_F(DiscoverTest, TextsSwitchLiveWithTheLanguage)
{
    env.container->read(localeProvider).setLocale(u"vi"_s);
    auto screen = open();
    env.container->read(localeProvider).setLocale(u"en"_s);
    EXPECT_EQ(screen->headerTitle()->text(), u"Discover"_s);
    EXPECT_EQ(screen->tryButton()->text(), u"Try now"_s);
    EXPECT_EQ(screen->allButton()->text(), u"All"_s);
}

TEST_F(DiscoverTest, OfficeTileLeadsTheGridOnlyForCompanyAccounts)
{
    auto screen = open();
    QStringList fixed;
    for (const MiniApp& app : discoverMiniApps())
        fixed.append(app.label);
    EXPECT_EQ(labels(screen->tiles()), fixed);
    EXPECT_EQ(fixed.size(), 10);

    session.setHomeserver(u"https://matrix.company.vn"_s);
    ASSERT_EQ(screen->tiles().size(), 11);
    EXPECT_EQ(screen->tiles().front()->app().label, u"Korvo"_s);
    EXPECT_EQ(labels(screen->tiles()).mid(1), fixed);

    session.setHomeserver(u"https://matrix.evilcompany.vn"_s);
    EXPECT_EQ(labels(screen->tiles()), fixed);
}

TEST_F(DiscoverTest, OfficeTileOpensTheOfficeInTheBrowser)
{
    session.setHomeserver(u"https://company.vn"_s);
    auto screen = open();
    screen->tiles().front()->click();
    test::settle();
    EXPECT_EQ(launched, QList<QUrl>{QUrl(u"https://office.company.vn"_s)});
    EXPECT_EQ(test::stackOf(*router), QStringList{u"/discover"_s});
}

struct TileCase
{
    const char* label;
    QString pushed;
};

void PrintTo(const TileCase& c, std::ostream* os)
{
    *os << c.label;
}

class DiscoverTileTap : public DiscoverTest, public ::testing::WithParamInterface<TileCase>
{
};

TEST_P(DiscoverTileTap, PushesItsRouteOnTheStack)
{
    auto screen = open();
    discover::MiniAppTile* tile = nullptr;
    for (auto* candidate : screen->tiles())
        if (candidate->app().label == QString::fromUtf8(GetParam().label))
            tile = candidate;
    ASSERT_NE(tile, nullptr);
    tile->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, GetParam().pushed}));
}

INSTANTIATE_TEST_SUITE_P(Table, DiscoverTileTap,
                         ::testing::Values(TileCase{"Lịch & Task", u"/tasks"_s},
                                           TileCase{"Sinh nhật", u"/ai/birthdays"_s},
                                           TileCase{"Vanor Video", u"/media/view"_s},
                                           TileCase{"Game Center", u"/discover"_s},
                                           TileCase{"Sticker", u"/sticker-picker"_s},
                                           TileCase{"Ví QR", u"/qr-code"_s},
                                           TileCase{"Nạp tiền", u"/discover"_s},
                                           TileCase{"Tiện ích", u"/discover"_s},
                                           TileCase{"Giao hàng", u"/discover"_s},
                                           TileCase{"Newsfeed", u"/feed"_s}),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.label))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name.empty() ? std::string("tile") : name;
                         });

struct HeaderCase
{
    const char* name;
    QAbstractButton* (*button)(const DiscoverScreen&);
    QString pushed;
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiscoverHeaderTap : public DiscoverTest, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P(DiscoverHeaderTap, PushesItsScreen)
{
    auto screen = open();
    GetParam().button(*screen)->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, GetParam().pushed}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiscoverHeaderTap,
    ::testing::Values(HeaderCase{"AiBadge", [](const DiscoverScreen& s) { return s.aiBadge(); }, u"/ai"_s},
                      HeaderCase{"Search", [](const DiscoverScreen& s) -> QAbstractButton* { return s.searchButton(); },
                                 u"/global-search"_s},
                      HeaderCase{"QrScanner", [](const DiscoverScreen& s) -> QAbstractButton* { return s.qrButton(); },
                                 u"/qr-code"_s},
                      HeaderCase{"TryNow", [](const DiscoverScreen& s) { return s.tryButton(); }, u"/ai"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoverTest, AllButtonIsEnabledAndGoesNowhere)
{
    auto screen = open();
    EXPECT_TRUE(screen->allButton()->isEnabled());
    screen->allButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), QStringList{u"/discover"_s});
}

TEST_F(DiscoverTest, BottomBarReplacesTheLocationExceptForItsOwnTab)
{
    auto screen = open();
    auto* bar = screen->bottomNav();
    EXPECT_EQ(bar->currentIndex(), 3);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    test::settle();
    EXPECT_EQ(test::stackOf(*router), QStringList{u"/discover"_s});
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    test::settle();
    EXPECT_EQ(test::stackOf(*router), QStringList{u"/contacts"_s});
}

TEST_F(DiscoverTest, ThemeSwitchedWhileOpenRebuildsInTheNewColours)
{
    env.setThemeMode(ThemeMode::light);
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    test::settle();
    const QColor light = screen->palette().color(QPalette::Window);
    QPointer<QLabel> oldTitle = screen->headerTitle();

    env.setThemeMode(ThemeMode::dark);
    test::settle();
    EXPECT_NE(screen->palette().color(QPalette::Window), light);
    EXPECT_EQ(screen->palette().color(QPalette::Window), AppColors::background(WidgetTheme::of(nullptr)));
    EXPECT_TRUE(oldTitle.isNull()); // rebuilt, not recoloured in place
    EXPECT_FALSE(screen->headerTitle()->text().isEmpty());
}

class DiscoverScreenshot : public DiscoverTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(DiscoverScreenshot, WithTheOfficeTile)
{
    env.setThemeMode(GetParam());
    session.setHomeserver(u"https://company.vn"_s);
    auto screen = open();
    screen->resize(480, 1400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    EXPECT_TRUE(test::shoot(*screen, u"discover_"_s + mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, DiscoverScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv
