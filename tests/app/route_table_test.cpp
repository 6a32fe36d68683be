#include "app/route_table.h"
#include "app/matrix_session_lease.h"
#include "app_test_support.h"
#include "core/sign_in/homeserver_address.h"
#include "features/security_verification/logic/verification_route_extra.h"
#include "features/sign_on/logic/sso_token_interception.h"

#include <QSignalSpy>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {

namespace fixture {
Q_NAMESPACE
// How a caller asks for a room to open; `pending` stands for a room that is still being joined.
enum class RoomOpenMode { normal, pending };
Q_ENUM_NS(RoomOpenMode)

// Stands for the verification flow a caller hands over with the navigation.
class VerificationCoordinator : public QObject
{
    Q_OBJECT
};
} // namespace fixture

namespace {

const QStringList kRecordedScreens = {
    u"AIConfigScreen"_s,      u"AppearanceSettingsScreen"_s, u"BirthdayCardScreen"_s,   u"BirthdaysScreen"_s,
    u"ChatDetailScreen"_s,    u"ChatListScreen"_s,           u"CreateGroupScreen"_s,    u"PendingRoomShell"_s,
    u"PinnedMessagesScreen"_s, u"PostDetailScreen"_s,        u"ProfileScreen"_s,        u"RecoveryKeyRestoreScreen"_s,
    u"RegisterScreen"_s,      u"SsoCallbackScreen"_s,        u"WebDesktopScaffold"_s,   u"QrCodeProfileScreen"_s,
    u"DeviceVerificationEmojiScreen"_s, u"DeviceVerificationScreen"_s, u"SessionManagementScreen"_s,
    u"DeviceVerificationQrScreen"_s,
    u"LoginScreen"_s,         u"OnboardingScreen"_s,         u"AIMediaEditorScreen"_s,  u"ForgotPasswordScreen"_s,
    u"ForwardMessageScreen"_s, u"PostNotificationScreen"_s, u"PostCommentsScreen"_s, u"SavedPostsScreen"_s};

struct RouteCase {
    const char* location;
    const char* screen;
    QVariantMap arguments; // every argument the screen gets
    const char* rail;      // "-": not in the rail wrapper
    const char* finalLocation = nullptr; // where the router ends, when elsewhere
};

std::ostream& operator<<(std::ostream& out, const RouteCase& c)
{
    return out << c.location;
}

class AppRouterTest : public test::AppShellTest
{
};

class RouteSpotChecks : public test::AppShellTest, public ::testing::WithParamInterface<RouteCase>
{
};

TEST_P(RouteSpotChecks, ShowTheScreenWithItsArguments)
{
    const RouteCase& c = GetParam();
    registerRecordingScreens(kRecordedScreens);
    session_.set(MatrixServiceState::syncing, true);
    makeRouter();

    const test::ShownScreen shown = show(QString::fromUtf8(c.location));
    EXPECT_EQ(shown.screen, QString::fromUtf8(c.screen));
    EXPECT_EQ(shown.arguments, c.arguments);
    EXPECT_EQ(shown.railSection, QString::fromUtf8(c.rail));
    EXPECT_EQ(location(), QString::fromUtf8(c.finalLocation ? c.finalLocation : c.location));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteSpotChecks,
    ::testing::Values(
        RouteCase{"/recovery-key-restore?tab=passphrase", "RecoveryKeyRestoreScreen", {{u"initialTab"_s, 1}}, "-"},
        RouteCase{"/recovery-key-restore?tab=1", "RecoveryKeyRestoreScreen", {{u"initialTab"_s, 1}}, "-"},
        RouteCase{"/recovery-key-restore?tab=devices", "RecoveryKeyRestoreScreen", {{u"initialTab"_s, 2}}, "-"},
        RouteCase{"/recovery-key-restore?tab=2", "RecoveryKeyRestoreScreen", {{u"initialTab"_s, 2}}, "-"},
        RouteCase{"/recovery-key-restore?tab=Devices", "RecoveryKeyRestoreScreen", {{u"initialTab"_s, 0}}, "-"},
        RouteCase{"/recovery-key-restore", "RecoveryKeyRestoreScreen", {{u"initialTab"_s, 0}}, "-"},
        RouteCase{"/security/recovery-key-restore?tab=devices", "RecoveryKeyRestoreScreen", {{u"initialTab"_s, 0}}, "-"},
        RouteCase{"/ai/birthdays/card?u=%40alice%3Ahome.example", "BirthdayCardScreen",
                  {{u"userId"_s, u"@alice:home.example"_s}, {u"name"_s, u"@alice:home.example"_s}}, "-"},
        RouteCase{"/ai/birthdays/card?u=%40bob%3Ahome&n=B%C3%ACnh", "BirthdayCardScreen",
                  {{u"userId"_s, u"@bob:home"_s}, {u"name"_s, u"Bình"_s}}, "-"},
        RouteCase{"/ai/birthdays/card?u=alice", "BirthdaysScreen", {}, "-"},
        RouteCase{"/ai/birthdays/card", "BirthdaysScreen", {}, "-"},
        RouteCase{"/voice-message", "ChatListScreen", {}, "-", "/chat"},
        RouteCase{"/ai/customize", "AIConfigScreen", {}, "-", "/ai/config"},
        RouteCase{"/chat/%21room%3Ahome/pinned", "PinnedMessagesScreen", {{u"roomId"_s, u"!room:home"_s}}, "-"},
        RouteCase{"/profile", "ProfileScreen", {{u"embedded"_s, false}, {u"header"_s, false}}, "profile"},
        RouteCase{"/settings/profile", "ProfileScreen", {{u"embedded"_s, true}, {u"header"_s, true}}, "settings"},
        RouteCase{"/profile/qr-code", "QrCodeProfileScreen", {}, ""},
        RouteCase{"/posts/p1?commentId=c2", "PostDetailScreen", {{u"postId"_s, u"p1"_s}, {u"commentId"_s, u"c2"_s}},
                  "feed"},
        RouteCase{"/notifications/post/p1?commentId=c2", "PostNotificationScreen",
                  {{u"postId"_s, u"p1"_s}, {u"commentId"_s, u"c2"_s}}, "feed"},
        RouteCase{"/notifications/post/p1", "PostNotificationScreen", {{u"postId"_s, u"p1"_s}}, "feed"},
        RouteCase{"/post/p1/comments", "PostCommentsScreen", {{u"postId"_s, u"p1"_s}}, "feed"},
        RouteCase{"/saved-posts", "SavedPostsScreen", {}, "feed"},
        RouteCase{"/create-group", "CreateGroupScreen", {}, ""},
        RouteCase{"/forward-message/%24ev1%3Ahome", "ForwardMessageScreen", {{u"messageId"_s, u"$ev1:home"_s}}, "-"},
        RouteCase{"/verify-device/DEV1", "DeviceVerificationEmojiScreen", {{u"deviceId"_s, u"DEV1"_s}}, "-"},
        RouteCase{"/device-verification", "DeviceVerificationScreen", {}, "-"},
        RouteCase{"/devices", "SessionManagementScreen", {}, "-"},
        RouteCase{"/settings/appearance", "AppearanceSettingsScreen", {}, "-"}));

TEST_F(AppRouterTest, TableHoldsEveryLocationOnce)
{
    const std::vector<platform::router::Route> routes = buildRouteTable(std::make_shared<RouteTableContext>());
    ASSERT_EQ(routes.size(), 122u);
    QStringList paths;
    for (const auto& route : routes) {
        EXPECT_FALSE(paths.contains(route.path)) << route.path.toStdString();
        paths.append(route.path);
        EXPECT_TRUE(route.builder || route.redirect) << route.path.toStdString();
    }
}

TEST_F(AppRouterTest, PageNotFoundShowsTheLocationAsWritten)
{
    registerRecordingScreens(kRecordedScreens);
    session_.set(MatrixServiceState::loggedIn, true);
    makeRouter();

    const test::ShownScreen unknown = show(u"/nowhere/at-all?x=1&y=%20z"_s);
    EXPECT_EQ(unknown.screen, u"PageNotFoundPage"_s);
    EXPECT_EQ(unknown.text, u"Page not found: /nowhere/at-all?x=1&y=%20z"_s);

    // A location of the table whose screen no feature has registered yet.
    const test::ShownScreen unbuilt = show(u"/feed?tab=1"_s);
    EXPECT_EQ(unbuilt.screen, u"PageNotFoundPage"_s);
    EXPECT_EQ(unbuilt.text, u"Page not found: /feed?tab=1"_s);
}

struct WideCase {
    int width;
    int height;
    bool wide;
};

std::ostream& operator<<(std::ostream& out, const WideCase& c)
{
    return out << c.width << "x" << c.height;
}

class WideWindowRule : public ::testing::TestWithParam<WideCase>
{
};

TEST_P(WideWindowRule, DecidesByWidthAndShape)
{
    EXPECT_EQ(isWideWindow(QSize(GetParam().width, GetParam().height)), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(Table, WideWindowRule,
                         ::testing::Values(WideCase{700, 500, true}, WideCase{700, 900, false},
                                           WideCase{768, 2000, true}, WideCase{767, 2000, false},
                                           WideCase{600, 599, true}, WideCase{600, 600, false},
                                           WideCase{599, 300, false}));

TEST_F(AppRouterTest, RoomRouteChoosesItsScreenByWindowAndExtra)
{
    registerRecordingScreens(kRecordedScreens);
    session_.set(MatrixServiceState::syncing, true);
    QSize window(700, 500);
    makeRouter().context().viewSize = [&window] { return window; };

    const test::ShownScreen wide = show(u"/chats/%21a%3Ahome"_s, QVariant::fromValue(fixture::RoomOpenMode::pending));
    EXPECT_EQ(wide.screen, u"WebDesktopScaffold"_s);
    EXPECT_EQ(wide.arguments, (QVariantMap{{u"roomId"_s, u"!a:home"_s}}));

    window = QSize(700, 900);
    const test::ShownScreen narrow = show(u"/chat/%21a%3Ahome"_s);
    EXPECT_EQ(narrow.screen, u"ChatDetailScreen"_s);
    EXPECT_EQ(narrow.arguments, (QVariantMap{{u"roomId"_s, u"!a:home"_s}, {u"embedded"_s, false}}));

    const test::ShownScreen pending = show(u"/chat/%21a%3Ahome"_s, QVariant::fromValue(fixture::RoomOpenMode::pending));
    EXPECT_EQ(pending.screen, u"PendingRoomShell"_s);
    // Another open mode, or the word as plain text, opens the room itself.
    EXPECT_EQ(show(u"/chat/%21a%3Ahome"_s, QVariant::fromValue(fixture::RoomOpenMode::normal)).screen,
              u"ChatDetailScreen"_s);
    EXPECT_EQ(show(u"/chat/%21a%3Ahome"_s, u"pending"_s).screen, u"ChatDetailScreen"_s);
}

TEST_F(AppRouterTest, ExtraDataChoosesTheScreenAndItsArguments)
{
    registerRecordingScreens(kRecordedScreens);
    session_.set(MatrixServiceState::syncing, true);
    makeRouter();

    fixture::VerificationCoordinator coordinator;
    const test::ShownScreen byFlow = show(u"/device-verification"_s, QVariant::fromValue<QObject*>(&coordinator));
    EXPECT_EQ(byFlow.screen, u"DeviceVerificationEmojiScreen"_s);
    EXPECT_EQ(byFlow.arguments.value(u"coordinator"_s).value<QObject*>(), &coordinator);

    // The flow as the incoming request dialog hands it over: a shared coordinator; its type decides.
    const auto shared = QVariant::fromValue(std::shared_ptr<zv::VerificationCoordinator>());
    const test::ShownScreen bySharedFlow = show(u"/device-verification"_s, shared);
    EXPECT_EQ(bySharedFlow.screen, u"DeviceVerificationEmojiScreen"_s);
    EXPECT_TRUE(bySharedFlow.arguments.value(u"coordinator"_s).canConvert<std::shared_ptr<zv::VerificationCoordinator>>());
    EXPECT_EQ(show(u"/security/verify-qr"_s, shared).screen, u"DeviceVerificationQrScreen"_s);
    EXPECT_TRUE(show(u"/security/verify-qr"_s, shared).arguments.contains(u"coordinator"_s));

    const test::ShownScreen byDevice = show(u"/device-verification"_s, u"DEV9"_s);
    EXPECT_EQ(byDevice.screen, u"DeviceVerificationEmojiScreen"_s);
    EXPECT_EQ(byDevice.arguments, (QVariantMap{{u"deviceId"_s, u"DEV9"_s}}));

    QObject unrelated;
    EXPECT_EQ(show(u"/device-verification"_s, QVariant::fromValue<QObject*>(&unrelated)).screen,
              u"DeviceVerificationScreen"_s);
    EXPECT_EQ(show(u"/device-verification"_s, 7).screen, u"DeviceVerificationScreen"_s);

    const QByteArray image("\x89PNG", 4);
    EXPECT_EQ(show(u"/ai/editor"_s, image).arguments, (QVariantMap{{u"imageBytes"_s, image}}));
    EXPECT_EQ(show(u"/ai/editor"_s, u"not bytes"_s).arguments, QVariantMap());
}

// --- login-token links ---------------------------------------------------------------------------------

TEST_F(AppRouterTest, CallbackTakesTheTokenOnlyForTheWaitingSignOnAndItsHomeserver)
{
    registerRecordingScreens(kRecordedScreens);
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::loggedOut, false);
    makeRouter();
    const QString state = signOns_.begin(u"https://sso.home.example"_s);
    const QString other = signOns_.begin(u"https://other.example"_s);
    ASSERT_NE(state, other);

    // The link's homeserver is ignored: the sign-on's own one is used.
    const test::ShownScreen accepted =
        show(u"/login/sso-callback?loginToken=T0K&state=%1&homeserverUrl=https%3A%2F%2Fevil.example"_s.arg(state));
    EXPECT_EQ(accepted.screen, u"SsoCallbackScreen"_s);
    EXPECT_EQ(accepted.arguments,
              (QVariantMap{{u"loginToken"_s, u"T0K"_s}, {u"homeserverUrl"_s, u"https://sso.home.example"_s}}));

    // The state was good for one callback.
    EXPECT_EQ(show(u"/login/sso-callback?loginToken=T0K&state=%1"_s.arg(state)).screen, u"LoginLinkNoticePage"_s);
    // A state nobody started, or none at all, signs nobody in and leaves the other sign-on waiting.
    EXPECT_EQ(show(u"/sso-callback?login_token=T&state=%1"_s.arg(QString(state).replace(0, 1, u'z'))).screen,
              u"LoginLinkNoticePage"_s);
    EXPECT_EQ(show(u"/sso-callback?token=T"_s).screen, u"LoginLinkNoticePage"_s);
    EXPECT_TRUE(signOns_.isWaiting());
    const test::ShownScreen second = show(u"/sso-callback?token=T2&state=%1"_s.arg(other));
    EXPECT_EQ(second.arguments.value(u"homeserverUrl"_s), u"https://other.example"_s);
    EXPECT_FALSE(signOns_.isWaiting());
}

TEST_F(AppRouterTest, CallbackWithoutTokenOpensForAHandEnteredToken)
{
    registerRecordingScreens(kRecordedScreens);
    session_.set(MatrixServiceState::loggedOut, false);
    makeRouter(u"https://matrix.home.example"_s);

    const test::ShownScreen shown = show(u"/sso-callback?homeserverUrl=https%3A%2F%2Fevil.example"_s);
    EXPECT_EQ(shown.screen, u"SsoCallbackScreen"_s);
    EXPECT_EQ(shown.arguments, (QVariantMap{{u"homeserverUrl"_s, u"https://matrix.home.example"_s}}));
}

TEST_F(AppRouterTest, RegisterTakesTheHomeserverOfTheQuery)
{
    registerRecordingScreens(kRecordedScreens);
    session_.set(MatrixServiceState::loggedOut, false);
    makeRouter();
    EXPECT_EQ(show(u"/register?homeserver=matrix.example"_s).arguments,
              (QVariantMap{{u"homeserver"_s, u"matrix.example"_s}}));
    EXPECT_EQ(show(u"/register"_s).arguments, QVariantMap());
}

TEST_F(AppRouterTest, ForgotPasswordTakesTheHomeserverTheSignInScreenHeld)
{
    registerRecordingScreens(kRecordedScreens);
    session_.set(MatrixServiceState::loggedOut, false);
    makeRouter();
    // Characters that mean something in a query survive the way from the sign-in screen to the reset page.
    const QString held = u"http://localhost:8008/a b?x=1&homeserver=evil#f"_s;
    const test::ShownScreen shown = show(forgotPasswordLocation(held));
    EXPECT_EQ(shown.screen, u"ForgotPasswordScreen"_s);
    EXPECT_EQ(shown.arguments, (QVariantMap{{u"homeserver"_s, held}}));
    EXPECT_EQ(show(forgotPasswordLocation(u"  "_s)).arguments, QVariantMap());
}

// The in-app sign-on finished in the system browser: its redirect comes back through the single-instance
// hand-over and must reach the callback, where the one-time state decides, not the sign-in page.
TEST_F(AppRouterTest, InAppSignOnRedirectFromTheSystemBrowserSignsInOnlyWithItsState)
{
    registerRecordingScreens(kRecordedScreens);
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::loggedOut, false);
    makeRouter();
    const QString state = signOns_.begin(u"https://sso.home.example"_s);
    const auto redirected = [](const QString& forState) {
        QUrl link = sign_on::inAppRedirectUrl(forState);
        link.setQuery(link.query(QUrl::FullyEncoded) + u"&loginToken=T0K"_s, QUrl::StrictMode);
        return MatrixSessionLease::loginLinkLocation(link.toString(QUrl::FullyEncoded)).value_or(QString());
    };

    EXPECT_EQ(show(redirected(u"unknown"_s)).screen, u"LoginLinkNoticePage"_s);
    EXPECT_TRUE(signOns_.isWaiting());
    const test::ShownScreen accepted = show(redirected(state));
    EXPECT_EQ(accepted.screen, u"SsoCallbackScreen"_s);
    EXPECT_EQ(accepted.arguments,
              (QVariantMap{{u"loginToken"_s, u"T0K"_s}, {u"homeserverUrl"_s, u"https://sso.home.example"_s}}));
    EXPECT_EQ(show(redirected(state)).screen, u"LoginLinkNoticePage"_s);
}

TEST_F(AppRouterTest, TokenLinkElsewhereIsDroppedAndReportedOnce)
{
    registerRecordingScreens(kRecordedScreens);
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::loggedOut, false);
    AppRouter& router = makeRouter();
    const QString waiting = signOns_.begin(u"https://sso.home.example"_s);
    QSignalSpy refused(&router, &AppRouter::loginLinkRefused);

    // Even with the state of a waiting sign-on, a token outside the callback routes signs nobody in.
    EXPECT_EQ(show(u"/chat?loginToken=abc&state=%1"_s.arg(waiting)).screen, u"LoginScreen"_s);
    EXPECT_EQ(location(), u"/login"_s);
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(signOns_.isWaiting());

    session_.set(MatrixServiceState::syncing, true);
    router.router().go(u"/settings/appearance?token=abc"_s);
    EXPECT_EQ(location(), u"/settings/appearance"_s);
    EXPECT_EQ(refused.count(), 2);
}

// --- the redirect follows the session ------------------------------------------------------------------

TEST_F(AppRouterTest, SessionChangesMoveTheCurrentLocation)
{
    registerRecordingScreens(kRecordedScreens);
    setOnboardingSeen(false);
    session_.set(MatrixServiceState::initializing, false);
    AppRouter& router = makeRouter();
    EXPECT_EQ(location(), u"/"_s); // nothing moves while the service starts

    session_.set(MatrixServiceState::loggedOut, false);
    EXPECT_EQ(location(), u"/onboarding"_s);
    EXPECT_FALSE(storedOnboardingFlag());

    router.router().go(u"/login"_s);
    session_.set(MatrixServiceState::loggingIn, false);
    EXPECT_EQ(location(), u"/login"_s);
    session_.set(MatrixServiceState::loggedIn, true);
    EXPECT_EQ(location(), u"/"_s);
    // Signed in, the first run is over for good.
    EXPECT_TRUE(storedOnboardingFlag());
    EXPECT_EQ(OnboardingService::cachedFlag(), std::optional<bool>(true));

    router.router().go(u"/feed"_s);
    session_.set(MatrixServiceState::loggedOut, false);
    EXPECT_EQ(location(), u"/login"_s);
}

// --- one-time sign-on states ---------------------------------------------------------------------------

TEST(PendingSignOns, StatesAreFreshAndGoodOnce)
{
    PendingSignOns signOns;
    const QString first = signOns.begin(u"https://a.example"_s);
    const QString second = signOns.begin(u"https://b.example"_s);
    EXPECT_EQ(first.size(), 64);
    EXPECT_NE(first, second);
    EXPECT_EQ(signOns.claim(QString()), std::nullopt);
    EXPECT_EQ(signOns.claim(first.left(63)), std::nullopt);
    EXPECT_EQ(signOns.claim(first), std::optional<QString>(u"https://a.example"_s));
    EXPECT_EQ(signOns.claim(first), std::nullopt);
    signOns.cancel(second);
    EXPECT_EQ(signOns.claim(second), std::nullopt);
    EXPECT_FALSE(signOns.isWaiting());
}

} // namespace
} // namespace zv

#include "route_table_test.moc"
