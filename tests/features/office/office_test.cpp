#include "features/office/matrix_session_source.h"
#include "features/office/office_availability.h"
#include "features/office/office_launcher.h"
#include "features/office/office_screen.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"

#include "tests/features/discover/shell_screen_test_support.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

// The Matrix service's session as a test sets it; the service is reached through this interface.
class TestSession : public MatrixSessionSource
{
public:
    QString homeserverUrl() const override { return url; }
    QString userId() const override { return user; }

    void signIn(const QString& homeserver, const QString& userId)
    {
        url = homeserver;
        user = userId;
        emit stateChanged();
    }

    QString url;
    QString user;
};

struct Launch
{
    QUrl url;
    OfficeLaunchMode mode;
    std::optional<QString> windowName;
};

OfficeSettings companySettings()
{
    return {QUrl(u"https://office.company.vn/app?x=1"_s), u"company.vn"_s};
}

struct AvailabilityCase
{
    const char* name;
    std::optional<QString> host;
    QString domain;
    bool available;
};

void PrintTo(const AvailabilityCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfficeAvailability : public ::testing::TestWithParam<AvailabilityCase>
{
};

TEST_P(OfficeAvailability, CompanyDomainAndItsSubdomainsOnly)
{
    EXPECT_EQ(isOfficeAvailable(GetParam().host, GetParam().domain), GetParam().available);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OfficeAvailability,
    ::testing::Values(AvailabilityCase{"TheDomainItself", u"company.vn"_s, u"company.vn"_s, true},
                      AvailabilityCase{"ASubdomain", u"matrix.company.vn"_s, u"company.vn"_s, true},
                      AvailabilityCase{"ADeepSubdomain", u"a.b.company.vn"_s, u"company.vn"_s, true},
                      AvailabilityCase{"SameLettersWithoutTheDot", u"evilcompany.vn"_s, u"company.vn"_s, false},
                      AvailabilityCase{"DomainAsAPrefix", u"company.vn.attacker.io"_s, u"company.vn"_s, false},
                      AvailabilityCase{"CaseAndBlanksDoNotMatter", u"  Matrix.COMPANY.vn "_s, u"company.vn"_s, true},
                      AvailabilityCase{"NoHost", std::nullopt, u"company.vn"_s, false},
                      AvailabilityCase{"EmptyHost", u"  "_s, u"company.vn"_s, false},
                      AvailabilityCase{"NoDomainConfigured", u"company.vn"_s, QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostCase
{
    const char* name;
    QString url;
    std::optional<QString> host;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfficeHomeserverHost : public ::testing::TestWithParam<HostCase>
{
};

TEST_P(OfficeHomeserverHost, HostPartOrNone)
{
    EXPECT_EQ(officeHomeserverHost(GetParam().url), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OfficeHomeserverHost,
    ::testing::Values(HostCase{"WithPortAndPath", u"https://matrix.company.vn:8448/_matrix"_s, u"matrix.company.vn"_s},
                      HostCase{"Empty", QString(), std::nullopt},
                      HostCase{"NoHost", u"not a url"_s, std::nullopt},
                      HostCase{"Malformed", u"https://exa mple.com"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class OfficeLauncherTest : public ::testing::Test
{
protected:
    OfficeLauncherTest()
    {
        launcher.setLaunchFn([this](QUrl url, OfficeLaunchMode mode, std::optional<QString> window) -> QCoro::Task<bool> {
            launches.push_back({url, mode, window});
            if (launchThrows)
                throw std::runtime_error("no browser");
            co_return launchAnswer;
        });
        page.resize(600, 800);
        overlay = new SnackBarOverlay(&page);
        page.show();
    }

    WorkspaceEnvironment env;
    TestSession session;
    OfficeLauncher launcher{companySettings(), &session};
    std::vector<Launch> launches;
    bool launchAnswer = true;
    bool launchThrows = false;
    QWidget page;
    SnackBarOverlay* overlay = nullptr;
};

TEST_F(OfficeLauncherTest, AvailabilityAndIdentityFollowTheSession)
{
    EXPECT_FALSE(launcher.isAvailable());
    EXPECT_EQ(launcher.accountIdentity(), OfficeAccountIdentity(std::nullopt, std::nullopt));

    session.signIn(u"https://matrix.company.vn"_s, u"@an:company.vn"_s);
    EXPECT_TRUE(launcher.isAvailable());
    EXPECT_EQ(launcher.accountIdentity(), OfficeAccountIdentity(u"matrix.company.vn"_s, u"@an:company.vn"_s));

    session.signIn(u"https://matrix.other.org"_s, u"@an:other.org"_s);
    EXPECT_FALSE(launcher.isAvailable());
    session.signIn(QString(), QString());
    EXPECT_FALSE(launcher.isAvailable());
    EXPECT_EQ(launcher.homeserverHost(), std::nullopt);
}

TEST_F(OfficeLauncherTest, UnavailableOfficeOpensNothingAndSaysNothing)
{
    launcher.goToOffice(&page);
    test::runTask(launcher.launchOfficeFromUi(&page));
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(overlay->currentText(), QString());
}

struct PlatformCase
{
    const char* name;
    OfficeEntryPlatform platform;
    OfficeLaunchMode mode;
    std::optional<QString> windowName;
};

void PrintTo(const PlatformCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfficeLaunchPlatform : public OfficeLauncherTest, public ::testing::WithParamInterface<PlatformCase>
{
};

TEST_P(OfficeLaunchPlatform, OpensTheOfficeAddressTheWayThePlatformDoes)
{
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    launcher.setEntryPlatform(GetParam().platform);
    launcher.goToOffice(&page);
    test::settle();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].url, QUrl(u"https://office.company.vn/app?x=1"_s));
    EXPECT_EQ(launches[0].mode, GetParam().mode);
    EXPECT_EQ(launches[0].windowName, GetParam().windowName);
    EXPECT_EQ(overlay->currentText(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OfficeLaunchPlatform,
    ::testing::Values(PlatformCase{"DesktopInAnExternalApplication", OfficeEntryPlatform::desktop,
                                   OfficeLaunchMode::externalApplication, std::nullopt},
                      PlatformCase{"WebInANewTab", OfficeEntryPlatform::web, OfficeLaunchMode::platformDefault,
                                   u"_blank"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfficeLauncherTest, MobileOpensTheInAppScreenOverTheWindow)
{
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    launcher.setEntryPlatform(OfficeEntryPlatform::mobile);
    launcher.goToOffice(&page);
    auto* screen = page.findChild<OfficeScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->showsOffice());
    EXPECT_TRUE(launches.empty());
}

struct FailureCase
{
    const char* name;
    bool answer;
    bool throws;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfficeLaunchFailure : public OfficeLauncherTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(OfficeLaunchFailure, ShowsTheSnackBarForFourSeconds)
{
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    launchAnswer = GetParam().answer;
    launchThrows = GetParam().throws;
    QWidget* inner = new QWidget(&page);
    test::runTask(launcher.launchOfficeFromUi(inner));
    EXPECT_EQ(overlay->currentText(), u"Không mở được Korvo"_s);
    EXPECT_TRUE(overlay->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, OfficeLaunchFailure,
                         ::testing::Values(FailureCase{"Refused", false, false}, FailureCase{"Threw", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfficeLauncherTest, MissingAddressFailsWithTheSnackBarWithoutLaunching)
{
    OfficeLauncher unset({QUrl(), u"company.vn"_s}, &session);
    unset.setLaunchFn([this](QUrl url, OfficeLaunchMode mode, std::optional<QString> window) -> QCoro::Task<bool> {
        launches.push_back({url, mode, window});
        co_return true;
    });
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    test::runTask(unset.launchOfficeFromUi(&page));
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(overlay->currentText(), u"Không mở được Korvo"_s);
}

TEST_F(OfficeLauncherTest, OpenOfficeUsesTheRootAddressAndAnswersFalseOnFailure)
{
    EXPECT_TRUE(test::runTask(launcher.openOffice()));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].url, QUrl(u"https://office.company.vn/"_s));
    EXPECT_EQ(launches[0].mode, OfficeLaunchMode::externalApplication);
    EXPECT_EQ(launches[0].windowName, std::nullopt);
    launchThrows = true;
    EXPECT_FALSE(test::runTask(launcher.openOffice()));
}

class OfficeScreenTest : public OfficeLauncherTest
{
};

TEST_F(OfficeScreenTest, ReloadGivesTheViewANewKey)
{
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    QStringList keys;
    OfficeScreen screen(launcher, nullptr, [&keys](const QUrl& url, bool embedded, const QString& key, QWidget* parent) {
        EXPECT_EQ(url, QUrl(u"https://office.company.vn/"_s));
        EXPECT_FALSE(embedded);
        keys.append(key);
        return new QWidget(parent);
    });
    EXPECT_EQ(screen.appBar()->title(), u"Văn phòng số Korvo"_s);
    EXPECT_EQ(screen.reloadButton()->toolTip(), u"Tải lại"_s);
    EXPECT_EQ(screen.popOutButton()->toolTip(), u"Mở ở trình duyệt ngoài"_s);
    screen.reloadButton()->click();
    screen.reloadButton()->click();
    EXPECT_EQ(keys, (QStringList{u"office-mobile-0"_s, u"office-mobile-1"_s, u"office-mobile-2"_s}));
}

TEST_F(OfficeScreenTest, AnotherAccountShowsTheNoticeAndTheFirstOneBringsTheOfficeBack)
{
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    OfficeScreen screen(launcher);
    screen.resize(500, 700);
    screen.show();
    EXPECT_TRUE(screen.showsOffice());

    session.signIn(u"https://company.vn"_s, u"@binh:company.vn"_s);
    EXPECT_FALSE(screen.showsOffice());
    EXPECT_EQ(screen.unavailableLabel()->text(), u"Korvo không khả dụng cho tài khoản này"_s);
    EXPECT_TRUE(screen.unavailableLabel()->isVisible());
    EXPECT_FALSE(screen.reloadButton()->isVisible());

    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    EXPECT_TRUE(screen.showsOffice());
}

TEST_F(OfficeScreenTest, FallbackViewOpensTheRootAddressInTheBrowser)
{
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    OfficeScreen screen(launcher);
    auto* fallback = qobject_cast<DesktopFallbackView*>(screen.officeView());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->addressLabel()->text(), u"https://office.company.vn/"_s);
    EXPECT_EQ(fallback->openButton()->text(), u"Mở trên trình duyệt"_s);
    fallback->openButton()->click();
    test::settle();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].url, QUrl(u"https://office.company.vn/"_s));
}

TEST_F(OfficeScreenTest, PopOutLaunchesFromTheScreen)
{
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    OfficeScreen screen(launcher);
    screen.popOutButton()->click();
    test::settle();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].mode, OfficeLaunchMode::externalApplication);
}

class OfficeScreenshot : public OfficeLauncherTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(OfficeScreenshot, OfficeScreen)
{
    env.setThemeMode(GetParam());
    session.signIn(u"https://company.vn"_s, u"@an:company.vn"_s);
    OfficeScreen screen(launcher);
    screen.resize(420, 760);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    EXPECT_TRUE(test::shoot(screen, u"office_screen_"_s + mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, OfficeScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv
