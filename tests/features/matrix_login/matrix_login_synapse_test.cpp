// The Matrix sign-in screen against the local homeserver: discovery falls back to the typed address, a wrong
// password shows the session's error inline, a right one leaves for the main shell, a sign-in finished
// elsewhere leaves too, and a server that allows registration opens the registration page.
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "features/matrix_login/screens/matrix_login_screen.h"
#include "shared/widgets/account_form.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/features/registration/account_session.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class MatrixLoginSynapse : public SessionScreenFixture<AccountSession>
{
protected:
    std::unique_ptr<AccountSession> makeSession() override
    {
        return std::make_unique<AccountSession>(homeserverUrl().toString());
    }

    MatrixLoginScreen& open()
    {
        auto* screen = showScreen<MatrixLoginScreen>(u"/matrix-login"_s, [this] {
            return new MatrixLoginScreen(container(), &router(), u"matrix.example.org"_s, &probe_);
        });
        EXPECT_NE(screen, nullptr);
        // The first-frame check initialises the session.
        EXPECT_TRUE(waitFor([&] { return session_->service->state() == MatrixServiceState::loggedOut; }, 20000));
        return *screen;
    }

    // "127.0.0.1:<port>" as a user types it.
    static QString typedAddress() { return homeserverUrl().authority(); }

    HomeserverCapabilityService probe_;
};

TEST_F(MatrixLoginSynapse, SignsInOverHttpOnThisMachineAfterAWrongPassword)
{
    const TestUser user = runTask(registerUser(u"acct-login"_s));
    container().read(webActiveSectionProvider).set(WebNavSection::contacts);
    MatrixLoginScreen& screen = open();

    // A bare loopback address is asked over http; the server's discovery document names its base URL.
    screen.addressField()->setText(typedAddress());
    click(screen.discoverButton());
    ASSERT_TRUE(waitFor([&] { return screen.discoveredServer().has_value() && !screen.isBusy(); }, 20000));
    EXPECT_TRUE(screen.discoveredServer()->baseUrl.startsWith(u"http://"_s + typedAddress()))
        << screen.discoveredServer()->baseUrl.toStdString();
    EXPECT_TRUE(screen.discoveredCard()->isVisible());
    EXPECT_EQ(screen.discoveredCard()->text(), screen.discoveredServer()->baseUrl);

    screen.userNameField()->setText(u" "_s + user.localpart + u" "_s);
    screen.passwordField()->setText(u"not the password"_s);
    click(screen.signInButton());
    ASSERT_TRUE(waitFor([&] { return screen.errorCard()->isVisible(); }, 60000));
    EXPECT_TRUE(screen.errorCard()->text().startsWith(u"MatrixServiceError: "_s)) << screen.errorCard()->text().toStdString();
    EXPECT_TRUE(screen.signInButton()->isEnabled());
    EXPECT_EQ(screen.userNameField()->text(), u" "_s + user.localpart + u" "_s);

    screen.passwordField()->setText(user.password);
    click(screen.signInButton());
    ASSERT_TRUE(waitFor([&] { return router().location() == u"/"_s; }, 60000));
    EXPECT_EQ(session_->service->client().userId(), user.userId);
    EXPECT_EQ(container().read(webActiveSectionProvider).value(), WebNavSection::allChats);
}

TEST_F(MatrixLoginSynapse, ASignInFinishedElsewhereLeavesTheScreen)
{
    const TestUser user = runTask(registerUser(u"acct-elsewhere"_s));
    open();
    runTask(session_->service->loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
    EXPECT_TRUE(waitFor([&] { return router().location() == u"/"_s; }));

    // Opened again while signed in: it leaves after its first frame.
    router().go(u"/matrix-login"_s);
    EXPECT_TRUE(waitFor([&] { return router().location() == u"/"_s; }));
}

TEST_F(MatrixLoginSynapse, AServerThatAllowsRegistrationOpensTheRegistrationPage)
{
    MatrixLoginScreen& screen = open();
    screen.addressField()->setText(typedAddress());
    click(screen.registerButton());
    const QString expected = u"/register?homeserver="_s
        + QString::fromLatin1(QUrl::toPercentEncoding(u"http://"_s + typedAddress()));
    ASSERT_TRUE(waitFor([&] { return router().location() == expected; }, 20000)) << router().location().toStdString();
    // Busy while the registration page is open.
    EXPECT_TRUE(screen.isBusy());
    router().pop();
    EXPECT_TRUE(waitFor([&] { return !screen.isBusy(); }));
}

} // namespace
} // namespace zv::test
