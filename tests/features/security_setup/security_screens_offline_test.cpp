// The security screens with no one signed in, as after a sign-out under an open screen: every engine call
// fails, and the screens show the failure, ask before anything that could replace keys, and start nothing.
#include "core/matrix/providers/e2ee_notifier.h"
#include "features/security_setup/screens/bootstrap_cross_signing_screen.h"
#include "features/security_setup/screens/e2ee_setup_screen.h"
#include "features/security_setup/screens/recovery_key_restore_screen.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/features/registration/account_session.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class SecurityScreensOffline : public SessionScreenFixture<AccountSession>
{
protected:
    void SetUp() override
    {
        SessionScreenFixture::SetUp();
        prepareContainer = [this](platform::state::ProviderContainer& c) {
            session_->install(c);
            MatrixSessionAccess* access = session_->access.get();
            MatrixService* service = session_->service.get();
            c.overrideWith(e2eeProvider, [service, access](platform::state::Ref&) {
                return makeE2EENotifier(service->cryptoService(), *access);
            });
        };
    }

    std::vector<platform::router::Route> routes()
    {
        using platform::router::RouteState;
        return {
            {.path = u"/e2ee-setup"_s, .builder = [this](const RouteState&) -> QWidget* {
                 return new E2EESetupScreen(container(), &router());
             }},
            {.path = u"/security/cross-signing"_s, .builder = [this](const RouteState&) -> QWidget* {
                 auto* screen = new BootstrapCrossSigningScreen(container(), &router());
                 screen->setDialogObserver([this](SecurityDialog* dialog) { dialogs_.append(dialog); });
                 return screen;
             }},
            {.path = u"/recovery-key-restore"_s, .builder = [this](const RouteState&) -> QWidget* {
                 return new RecoveryKeyRestoreScreen(container(), &router(), RecoveryKeyRestoreScreen::passphraseTab);
             }},
        };
    }

    void inBothThemes(const std::function<void(const QString&)>& take)
    {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            setTheme(mode);
            take(mode == ThemeMode::light ? u"light"_s : u"dark"_s);
        }
    }

    static QAbstractButton* withText(QWidget* parent, const QString& text)
    {
        for (QAbstractButton* button : parent->findChildren<QAbstractButton*>()) {
            if (QString(button->text()).replace(u"&&"_s, u"&"_s) == text && button->isVisible())
                return button;
        }
        return nullptr;
    }

    QList<QPointer<SecurityDialog>> dialogs_;
};

TEST_F(SecurityScreensOffline, TheSetUpScreenShowsTheFailedCheckWithARetry)
{
    PageHost& host = show(routes(), u"/e2ee-setup"_s);
    auto* screen = host.screen<E2EESetupScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->currentView() == screen->errorView(); }));
    EXPECT_EQ(screen->errorLabel()->text(), u"MatrixServiceError: Matrix client not initialized"_s);
    EXPECT_EQ(container().read(e2eeProvider).value().setupState, E2EESetupState::error);
    inBothThemes([&](const QString& theme) { screenshot(host, u"e2ee-setup-error-"_s + theme); });
    click(withText(screen, u"Thử lại"_s));
    EXPECT_TRUE(waitFor([&] { return screen->currentView() == screen->errorView(); }));
}

TEST_F(SecurityScreensOffline, TheBootstrapScreenAsksBeforeAResetWhenTheAccountCannotBeRead)
{
    PageHost& host = show(routes(), u"/security/cross-signing"_s);
    auto* screen = host.screen<BootstrapCrossSigningScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->currentBody() == screen->form(); }));
    screen->passwordField()->setText(u"secret password"_s);
    click(screen->setupButton());
    ASSERT_TRUE(waitFor([&] { return !dialogs_.isEmpty() && dialogs_.last() && dialogs_.last()->isVisible(); }));
    SecurityDialog* ask = dialogs_.last();
    EXPECT_EQ(ask->objectName(), u"bootstrap-existing-keys"_s);
    inBothThemes([&](const QString& theme) { screenshot(*ask, u"bootstrap-existing-keys-"_s + theme); });
    click(withText(ask, u"Nhập khóa cũ"_s));
    ASSERT_TRUE(waitFor([&] { return router().location() == u"/recovery-key-restore"_s; }));
    EXPECT_FALSE(container().read(e2eeProvider).value().isLoading) << "no reset was started";
}

TEST_F(SecurityScreensOffline, TheRestoreScreenStartsNoRunWithoutASessionAndListsNoDevice)
{
    PageHost& host = show(routes(), u"/recovery-key-restore"_s);
    auto* screen = host.screen<RecoveryKeyRestoreScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->currentTab(), RecoveryKeyRestoreScreen::passphraseTab);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoadingDevices(); }));
    screen->passphraseField()->setText(u"  correct horse  "_s);
    click(screen->passphraseButton());
    EXPECT_FALSE(screen->isRestoring());
    EXPECT_EQ(screen->errorText(), std::nullopt);
    inBothThemes([&](const QString& theme) { screenshot(host, u"recovery-key-restore-passphrase-"_s + theme); });
    screen->tabBar()->setCurrentIndex(RecoveryKeyRestoreScreen::devicesTab);
    EXPECT_TRUE(screen->otherDevices().empty());
    inBothThemes([&](const QString& theme) { screenshot(host, u"recovery-key-restore-no-devices-"_s + theme); });
}

} // namespace
} // namespace zv::test
