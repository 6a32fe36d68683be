// Single sign-on ends in a token sign-in on the local homeserver, which mints the login tokens an identity
// provider's callback would bring: through the callback route and through the in-app screen's interception.
// A token is spent on the homeserver of the sign-on that asked for it, and nowhere else.
#include "features/sign_on/screens/in_app_sso_screen.h"
#include "features/sign_on/screens/sso_callback_screen.h"

#include "platform/http/http_client.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/uia.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "tests/features/sign_on/sign_on_router_fixture.h"
#include "tests/features/sign_on/sign_on_test_support.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

QCoro::Task<std::optional<nlohmann::json>> passwordStage(matrix::UiaState state, test::TestUser user)
{
    co_return matrix::uiaPasswordAuth(state.session, user.userId, user.password);
}

// A login token for the user, as the homeserver hands one out at the end of a sign-on.
QString mintLoginToken(const test::TestUser& user)
{
    matrix::Api existing(std::make_shared<platform::http::HttpClient>(), test::homeserverUrl(), user.accessToken);
    matrix::UiaResponder password = [user](const matrix::UiaState& state) { return passwordStage(state, user); };
    return runTask(matrix::withUia<matrix::LoginToken>(
                       [&](auto auth) { return matrix::generateLoginToken(existing, std::move(auth)); }, password))
        .token;
}

QString homeserver()
{
    return test::homeserverUrl().toString();
}

class SignOnSynapse : public test::SignOnRouterTest
{
};

TEST_F(SignOnSynapse, TheCallbackRouteSignsInWithTheSignOnsTokenAndOpensTheShell)
{
    const test::TestUser user = runTask(test::registerUser(u"sso-callback"_s));
    const QString token = mintLoginToken(user);
    providers_->read(webSelectedRoomProvider).set(u"!old:localhost"_s);
    providers_->read(webActiveSectionProvider).set(WebNavSection::settings);
    router(u"https://hs.invalid"_s);
    const QString state = signOns_.begin(homeserver());

    auto* screen = qobject_cast<SsoCallbackScreen*>(
        show(u"/login/sso-callback?loginToken="_s + token + u"&state="_s + state));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return router_->router().location() == u"/"_s; }, 90s))
        << router_->router().location().toStdString();
    ASSERT_TRUE(service_->isLoggedIn());
    EXPECT_EQ(service_->client().userId(), user.userId);
    EXPECT_EQ(providers_->read(webSelectedRoomProvider).value(), std::nullopt);
    EXPECT_EQ(providers_->read(webActiveSectionProvider).value(), WebNavSection::allChats);
    EXPECT_EQ(providers_->read(currentUserIdProvider), std::optional<QString>(user.userId));
}

TEST_F(SignOnSynapse, ACallbackNamingAnotherHomeserverNeverSpendsTheTokenThere)
{
    const test::TestUser user = runTask(test::registerUser(u"sso-foreign"_s));
    const QString token = mintLoginToken(user);
    router(u"https://hs.invalid"_s);
    // The sign-on began with a homeserver that cannot be reached; the link names the real one.
    const QString state = signOns_.begin(u"http://127.0.0.1:9"_s);
    auto* screen = qobject_cast<SsoCallbackScreen*>(show(u"/login/sso-callback?loginToken="_s + token + u"&state="_s
                                                         + state + u"&homeserverUrl="_s
                                                         + QString::fromLatin1(QUrl::toPercentEncoding(homeserver()))));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->activeHomeserver(), u"http://127.0.0.1:9"_s);
    ASSERT_TRUE(test::waitUntil([&] { return screen->errorText().has_value(); }, 60s));
    EXPECT_FALSE(service_->isLoggedIn());
    // The token was never offered to the homeserver that issued it: it still signs in once.
    matrix::Api fresh(std::make_shared<platform::http::HttpClient>(), test::homeserverUrl(), QString());
    EXPECT_EQ(runTask(matrix::loginWithToken(fresh, token)).userId, user.userId);
}

TEST_F(SignOnSynapse, TheInAppScreenSignsInWithTheInterceptedTokenAndClosesWithYes)
{
    const test::TestUser user = runTask(test::registerUser(u"sso-inapp"_s));
    const QString token = mintLoginToken(user);
    auto* screen = new InAppSsoScreen(*providers_, nullptr, homeserver(), QString(), u"home.example"_s);
    QCoro::Task<bool> running = runSignOnPage(window_.get(), screen);
    // The homeserver has no single sign-on of its own; its answer to the sign-on page does not matter here.
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isPageLoading(); }, 30s));

    const QUrl redirect(QUrlQuery(screen->ssoUrl()).queryItemValue(u"redirectUrl"_s, QUrl::FullyDecoded));
    const QString state = QUrlQuery(redirect).queryItemValue(u"state"_s);
    // A link with another state is refused and spends nothing.
    EXPECT_TRUE(screen->checkInterceptToken(QUrl(u"zidirera://login/?state=0000&loginToken="_s + token)));
    EXPECT_FALSE(screen->isLoggingIn());
    // The sign-on's own callback, as the homeserver sends it back, signs in.
    EXPECT_TRUE(screen->checkInterceptToken(QUrl(u"zidirera://login/?state="_s + state + u"&loginToken="_s + token)));
    EXPECT_TRUE(runTask(std::move(running), 90s));
    ASSERT_TRUE(service_->isLoggedIn());
    EXPECT_EQ(service_->client().userId(), user.userId);
}

} // namespace
} // namespace zv
