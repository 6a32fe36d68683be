// The Matrix sign-in screen through the router: its fields and validators, the registration button's checks
// and its probe of a server that does not answer, and screenshots in both themes.
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "features/matrix_login/screens/matrix_login_screen.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/features/registration/account_session.h"
#include "tests/support/fault_server.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class MatrixLoginScreenTest : public SessionScreenFixture<AccountSession>
{
protected:
    MatrixLoginScreen& open()
    {
        auto* screen = showScreen<MatrixLoginScreen>(u"/matrix-login"_s, [this] {
            return new MatrixLoginScreen(container(), &router(), u"matrix.example.org"_s, &probe_);
        });
        EXPECT_NE(screen, nullptr);
        // The first-frame check initialises the session; it ends before the test does.
        EXPECT_TRUE(waitFor([&] { return session_->service->state() == MatrixServiceState::loggedOut; }));
        return *screen;
    }

    HomeserverCapabilityService probe_{quickProbes()};
};

TEST_F(MatrixLoginScreenTest, ValidatesTheThreeFieldsBeforeSigningIn)
{
    MatrixLoginScreen& screen = open();
    EXPECT_EQ(screen.addressField()->text(), u"https://matrix.example.org"_s);
    EXPECT_EQ(screen.userNameField()->edit()->placeholderText(), u"@user:matrix.example.org hoặc user"_s);
    EXPECT_EQ(screen.discoverButton()->toolTip(), u"Discover homeserver"_s);
    screen.addressField()->setText(QString());
    click(screen.signInButton());
    EXPECT_EQ(screen.addressField()->errorText(), u"Vui lòng nhập homeserver"_s);
    EXPECT_EQ(screen.userNameField()->errorText(), u"Vui lòng nhập tên đăng nhập"_s);
    EXPECT_EQ(screen.passwordField()->errorText(), u"Vui lòng nhập mật khẩu"_s);
    EXPECT_FALSE(container().read(matrixAuthProvider).value().isLoading);

    // The eye button shows and hides the password.
    EXPECT_EQ(screen.passwordField()->edit()->echoMode(), QLineEdit::Password);
    click(screen.revealButton());
    EXPECT_EQ(screen.passwordField()->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen.revealButton()->glyph(), glyph::visibilityOff);
}

TEST_F(MatrixLoginScreenTest, RegistrationNeedsAnAddressAndAClearYesFromTheServer)
{
    MatrixLoginScreen& screen = open();
    screen.addressField()->setText(u"  "_s);
    click(screen.registerButton());
    ASSERT_NE(SnackBarOverlay::current(&screen), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(&screen)->text(), u"Vui lòng nhập homeserver trước."_s);
    EXPECT_EQ(SnackBarOverlay::current(&screen)->duration(), 4000);

    screen.addressField()->setText(u"https://"_s);
    click(screen.registerButton());
    EXPECT_EQ(SnackBarOverlay::current(&screen)->text(), u"Homeserver không hợp lệ."_s);

    // Nothing listens on this port: no clear answer, so the registration page does not open.
    screen.addressField()->setText(u"127.0.0.1:9"_s);
    click(screen.registerButton());
    EXPECT_TRUE(screen.isBusy());
    EXPECT_FALSE(screen.registerButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !screen.isBusy(); }));
    EXPECT_EQ(SnackBarOverlay::current(&screen)->text(),
        u"Không thể xác nhận máy chủ có cho phép đăng ký hay không. Vui lòng thử lại."_s);
    EXPECT_EQ(router().location(), u"/matrix-login"_s);
    EXPECT_TRUE(screen.registerButton()->isEnabled());
}

// A discovery document without a homeserver entry (a malformed answer) leaves the typed address in use, with
// the scheme it was asked over, instead of an empty address.
TEST_F(MatrixLoginScreenTest, ADiscoveryDocumentWithoutAHomeserverKeepsTheTypedAddress)
{
    FaultServer server;
    server.on("/.well-known/matrix/client", FaultReply::body(200, "{\"m.identity_server\": {}}", "application/json"));
    MatrixLoginScreen& screen = open();
    const QString typed = server.url().authority();
    screen.addressField()->setText(typed);
    click(screen.discoverButton());
    ASSERT_TRUE(waitFor([&] { return screen.discoveredServer().has_value() && !screen.isBusy(); }));
    EXPECT_EQ(screen.discoveredServer()->baseUrl, u"http://"_s + typed);
    EXPECT_EQ(screen.effectiveAddress(), u"http://"_s + typed);
    EXPECT_EQ(server.requests().size(), 1);
    // Editing the address keeps the discovered server until the next discovery.
    screen.addressField()->setText(u"matrix.example.org"_s);
    EXPECT_EQ(screen.effectiveAddress(), u"http://"_s + typed);
}

TEST_F(MatrixLoginScreenTest, Screenshots)
{
    MatrixLoginScreen& first = open();
    (void)first;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setTheme(mode);
        router().go(u"/matrix-login?again="_s + QString::number(static_cast<int>(mode)));
        QCoreApplication::processEvents();
        MatrixLoginScreen& screen = *host_->screen<MatrixLoginScreen>();
        screen.userNameField()->setText(u"@lan:matrix.example.org"_s);
        screen.passwordField()->setText(u"secret"_s);
        MatrixAuthState failed;
        failed.error = u"MatrixServiceError: Invalid username or password"_s;
        container().read(matrixAuthProvider).set(failed);
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.errorCard()->isVisible());
        screenshot(*host_, u"matrix-login-"_s + (mode == ThemeMode::light ? u"light"_s : u"dark"_s));
    }
}

} // namespace
} // namespace zv::test
