// The route "/login" of the application against the local homeserver: password sign-in, registration in place,
// refused sign-ins and adding a second account, with the process's Matrix service keeping its secrets in the
// keyring and its databases in SQLite files.
#include "tests/features/sign_in/sign_in_test_support.h"

#include "app/app_router.h"
#include "app/feature_screens.h"
#include "app/matrix_service_session.h"
#include "app/router_view.h"
#include "app/screen_registry.h"
#include "core/l10n/onboarding_service.h"
#include "core/matrix/accounts/matrix_database_helper.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "features/sign_in/widgets/login_form_widgets.h"
#include "features/sign_in/widgets/sso_widgets.h"
#include "features/sign_on/services/desktop_sign_on_launcher.h"
#include "host/services/keychain_secure_storage.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/uia.h"
#include "platform/matrix/client/client.h"
#include "platform/securestore/secure_store.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using sign_in::LoginScreen;

// A login token for the user, as the homeserver hands one out at the end of a single sign-on.
QString mintLoginToken(const TestUser& user)
{
    matrix::Api existing(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    matrix::UiaResponder password = [&](const matrix::UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        co_return matrix::uiaPasswordAuth(state.session, user.userId, user.password);
    };
    return runTask(matrix::withUia<matrix::LoginToken>(
                       [&](auto auth) { return matrix::generateLoginToken(existing, std::move(auth)); }, password))
        .token;
}

class LoginRouteSynapse : public SignInScreenTest
{
protected:
    void SetUp() override
    {
        setUpPlatform([this](platform::PlatformRegistry& registry) {
            registry.registrarFor(platform::names::secureStorage)
                .provide(std::make_shared<host::KeychainSecureStorage>(serviceName_));
        });
        QDir(MatrixDatabaseHelper::directory()).removeRecursively();
        OnboardingService::resetCacheForTesting();
        registry_.require<platform::PreferencesService>(platform::names::preferences)
            ->setValue(QString::fromLatin1(OnboardingService::kKey), true);
        OnboardingService::hasSeenOnboarding();
        homeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        view_.reset();
        appRouter_.reset();
        screen_.reset();
        platform::SecureStore secrets;
        for (const QString& key : runTask(secrets.listKeys(QString())))
            runTask(secrets.remove(key));
        QDir(MatrixDatabaseHelper::directory()).removeRecursively();
        OnboardingService::resetCacheForTesting();
        SignInScreenTest::TearDown();
    }

    // The application's router and page view over the process's Matrix service, with the feature screens.
    void startApplication()
    {
        // As start-up does: the service restores what it holds (nothing here) before the first page.
        MatrixService::instance().setDefaultHomeserverUrl(homeserver_);
        runTask(MatrixService::instance().initialize(), 60s);
        session_ = std::make_unique<MatrixServiceSession>(MatrixService::instance());
        registerFeatureScreens(screens_);
        appRouter_ = std::make_unique<AppRouter>(AppRouter::Dependencies{
            .providers = container(),
            .screens = screens_,
            .session = *session_,
            .signOns = signOns_,
            .defaultHomeserverUrl = homeserver_,
        });
        view_ = std::make_unique<RouterView>(appRouter_->router());
        view_->resize(900, 1100);
        view_->show();
    }

    LoginScreen* loginScreen() const { return view_ ? qobject_cast<LoginScreen*>(view_->currentPage()) : nullptr; }
    QString location() const { return appRouter_->router().location(); }

    static void fill(LoginScreen& screen, const QString& user, const QString& password)
    {
        type(screen.userField()->lineEdit(), user);
        type(screen.passwordField()->lineEdit(), password);
    }

    QString snackBarOf(QWidget* widget) const
    {
        const auto* bar = SnackBarOverlay::current(widget ? widget->window() : nullptr);
        return bar ? bar->text() : QString();
    }

    const QString serviceName_ = u"ZentrivoSignInTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString homeserver_;
    ScreenRegistry screens_;
    PendingSignOns signOns_;
    std::unique_ptr<MatrixServiceSession> session_;
    std::unique_ptr<AppRouter> appRouter_;
    std::unique_ptr<RouterView> view_;
};

TEST_F(LoginRouteSynapse, PasswordSignInKeepsTheAccountInTheVaultAndOpensTheShellAfresh)
{
    const TestUser user = runTask(registerUser(u"signin"_s));
    container().read(webSelectedRoomProvider).set(u"!old:localhost"_s);
    container().read(webActiveSectionProvider).set(WebNavSection::settings);
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return loginScreen() && MatrixService::instance().state() == MatrixServiceState::loggedOut; }, 60s));
    LoginScreen* screen = loginScreen();
    EXPECT_EQ(location(), u"/login"_s);
    // The organisation's homeserver is the address; it is on this machine, so it is reached over http.
    EXPECT_EQ(screen->effectiveAddress(), homeserver_);

    fill(*screen, u"  "_s + user.localpart + u" "_s, user.password);
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->mainButton()->isLoading());
    ASSERT_TRUE(waitUntil([&] { return location() == u"/"_s; }, 90s)) << location().toStdString();

    EXPECT_TRUE(MatrixService::instance().isLoggedIn());
    EXPECT_EQ(MatrixService::instance().client().userId(), user.userId);
    const auto accounts = runTask(MatrixSecureStore::instance().getAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.front().userId, user.userId);
    EXPECT_FALSE(accounts.front().accessToken.isEmpty());
    EXPECT_EQ(runTask(MatrixSecureStore::instance().getActiveUserId()), std::optional<QString>(user.userId));
    // The password never reaches the keyring; the session token does.
    platform::SecureStore secrets;
    for (const QString& key : runTask(secrets.listKeys(QString())))
        EXPECT_FALSE(runTask(secrets.read(key)).value_or(QByteArray()).contains(user.password.toUtf8()))
            << key.toStdString();
    EXPECT_EQ(container().read(webSelectedRoomProvider).value(), std::nullopt);
    EXPECT_EQ(container().read(webActiveSectionProvider).value(), WebNavSection::allChats);
    EXPECT_EQ(container().read(currentUserIdProvider), std::optional<QString>(user.userId));
}

TEST_F(LoginRouteSynapse, RefusedSignInsShowTheServersReasonAndKeepTheForm)
{
    const TestUser user = runTask(registerUser(u"signin-refused"_s));
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return loginScreen() && MatrixService::instance().state() == MatrixServiceState::loggedOut; }, 60s));
    LoginScreen* screen = loginScreen();

    fill(*screen, user.localpart, u"not-the-password"_s);
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !container().read(matrixAuthProvider).value().isLoading; }, 60s));
    EXPECT_EQ(snackBarOf(screen), u"MatrixServiceError: Invalid username or password"_s);
    EXPECT_EQ(location(), u"/login"_s);
    EXPECT_FALSE(screen->mainButton()->isLoading());
    EXPECT_EQ(screen->userField()->lineEdit()->text(), user.localpart);

    // Registration in place of a taken name: the server's reason too.
    QTest::mouseClick(screen->authToggle(), Qt::LeftButton, {}, screen->authToggle()->segmentRect(false).center());
    fill(*screen, user.localpart, u"long-enough-password"_s);
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    // The first refusal's snack may have run out meanwhile: the next text shown is the registration's answer.
    ASSERT_TRUE(waitUntil([&] {
        const QString shown = snackBarOf(screen);
        return !shown.isEmpty() && shown != u"MatrixServiceError: Invalid username or password"_s;
    }, 60s));
    EXPECT_EQ(snackBarOf(screen), u"MatrixServiceError: User ID already taken."_s);
    EXPECT_EQ(location(), u"/login"_s);
}

TEST_F(LoginRouteSynapse, RegistrationInPlaceOnADiscoveredServerOpensTheShell)
{
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return loginScreen() && MatrixService::instance().state() == MatrixServiceState::loggedOut; }, 60s));
    LoginScreen* screen = loginScreen();
    QTest::mouseClick(screen->advancedToggle(), Qt::LeftButton);
    // Typed without a scheme: a homeserver on this machine is asked over http.
    type(screen->addressField()->lineEdit(), homeserverUrl().authority());
    QTest::mouseClick(screen->discoverButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->discoveredServer().has_value() && !screen->isDiscovering(); }, 30s));
    EXPECT_TRUE(screen->discoveredServer()->baseUrl.startsWith(homeserver_.chopped(homeserver_.endsWith(u'/'))))
        << screen->discoveredServer()->baseUrl.toStdString();
    EXPECT_TRUE(snackBarOf(screen).startsWith(u"Đã tìm thấy server: "_s));

    QTest::mouseClick(screen->authToggle(), Qt::LeftButton, {}, screen->authToggle()->segmentRect(false).center());
    const QString name = u"signin-new-"_s + QUuid::createUuid().toString(QUuid::Id128).left(10);
    fill(*screen, name, u"long-enough-password"_s);
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return location() == u"/"_s; }, 90s)) << snackBarOf(screen).toStdString();
    EXPECT_TRUE(MatrixService::instance().client().userId().startsWith(u"@"_s + name + u":"_s));
    EXPECT_EQ(runTask(MatrixSecureStore::instance().getAccounts()).size(), 1);
}

TEST_F(LoginRouteSynapse, AddingAnAccountKeepsTheFirstOneSavedAndClosesThePage)
{
    const TestUser first = runTask(registerUser(u"signin-first"_s));
    const TestUser second = runTask(registerUser(u"signin-second"_s));
    MatrixService::instance().setDefaultHomeserverUrl(homeserver_);
    runTask(MatrixService::instance().initialize(), 60s);
    runTask(MatrixService::instance().loginWithPassword(homeserver_, first.password, first.localpart), 90s);
    ASSERT_EQ(MatrixService::instance().client().userId(), first.userId);
    container().read(webSelectedRoomProvider).set(u"!kept:localhost"_s);

    // The account switcher pushes the add-account page over the shell.
    makeRouter(u"/"_s);
    auto pushed = router_->push(u"/add-account"_s);
    LoginScreen& screen = showScreen(testDeployment(homeserver_), true, nullptr);
    EXPECT_EQ(screen.titleLabel()->text(), u"Thêm tài khoản mới"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(router_->location(), u"/add-account"_s); // a signed-in user stays on the add-account page
    fill(screen, second.userId, second.password);
    QTest::mouseClick(screen.mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return router_->location() == u"/"_s; }, 90s));
    EXPECT_FALSE(runTask(std::move(pushed)).has_value());
    EXPECT_EQ(snackBarText(), u"Đã thêm tài khoản mới thành công!"_s);

    EXPECT_EQ(MatrixService::instance().client().userId(), second.userId);
    QStringList saved;
    for (const auto& account : runTask(MatrixSecureStore::instance().getAccounts()))
        saved << account.userId;
    saved.sort();
    QStringList expected{first.userId, second.userId};
    expected.sort();
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(container().read(webSelectedRoomProvider).value(), std::optional<QString>(u"!kept:localhost"_s));
}

TEST_F(LoginRouteSynapse, OrganisationSignOnThroughTheBrowserSignsInWithTheReturnedToken)
{
    const TestUser user = runTask(registerUser(u"signin-sso"_s));
    MatrixService::instance().setDefaultHomeserverUrl(homeserver_);
    runTask(MatrixService::instance().initialize(), 60s);
    // The homeserver on this machine is the organisation's, its address inside the organisation's domain.
    SignInDeployment deployment = testDeployment(homeserver_);
    deployment.organisationHomeserverHost = homeserverUrl().host();
    deployment.organisationDomain = homeserverUrl().host();
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(deployment, false, desktopSignOnLauncher(deployment.organisationDomain));
    ASSERT_TRUE(screen.organisationSsoCard()->isVisible());
    QTest::mouseClick(screen.organisationSsoCard(), Qt::LeftButton);

    // The browser is asked for the homeserver's sign-on with the organisation's identity provider, returning to
    // a listener on this machine.
    ASSERT_TRUE(waitUntil([&] { return !launcher_->launched.isEmpty(); }));
    const QUrl authorisation = launcher_->launched.front();
    EXPECT_TRUE(authorisation.toString().startsWith(homeserver_.chopped(homeserver_.endsWith(u'/'))
                                                    + u"/_matrix/client/v3/login/sso/redirect/oidc?redirectUrl="_s))
        << authorisation.toString().toStdString();
    const QUrl callback(QUrlQuery(authorisation).queryItemValue(u"redirectUrl"_s, QUrl::FullyDecoded));
    EXPECT_EQ(callback.host(), u"127.0.0.1"_s);
    EXPECT_EQ(callback.path(), u"/sso-callback"_s);

    // The homeserver sends the browser back with a login token.
    QUrlQuery query(callback);
    query.addQueryItem(u"loginToken"_s, mintLoginToken(user));
    QUrl back = callback;
    back.setQuery(query);
    platform::http::HttpRequest request;
    request.method = "GET";
    request.url = back;
    EXPECT_EQ(runTask(std::make_shared<platform::http::HttpClient>()->send(request)).status, 200);

    ASSERT_TRUE(waitUntil([&] { return router_->location() == u"/"_s; }, 90s)) << snackBarText().toStdString();
    EXPECT_EQ(MatrixService::instance().client().userId(), user.userId);
    EXPECT_EQ(runTask(MatrixService::instance().isSsoSession()), true);
}

} // namespace
} // namespace zv::test
