// The security set-up screens against the local homeserver and the real keyring, as a user meets them: a new
// account is asked to create its first recovery key right after sign-in and ends on the room list with the key
// in the keyring.
#include "features/security_setup/screens/recovery_key_setup_screen.h"
#include "tests/features/security_setup/security_screen_fixture.h"

#include <QCheckBox>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class SecuritySetupSynapse : public SecurityScreenFixture
{
protected:
    std::vector<platform::router::Route> setupRoutes()
    {
        return {{.path = u"/recovery-key-setup"_s, .builder = [this](const platform::router::RouteState&) -> QWidget* {
            auto* screen = new RecoveryKeySetupScreen(container(), &router());
            screen->setDialogObserver([this](SecurityDialog* dialog) { dialogs_.append(dialog); });
            return screen;
        }}};
    }
};

TEST_F(SecuritySetupSynapse, ANewAccountCreatesItsFirstKeyFromTheGateAndKeepsItInTheKeyring)
{
    const TestUser user = newAccount(u"gate-new"_s);
    MatrixService& service = startSignedIn(user);
    useService(service);
    show(setupRoutes(), u"/"_s);

    SecurityDialog* prompt = waitForDialog(u"encryption-gate-setup"_s);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->titleLabel()->text(), u"Thiết lập bảo mật lần đầu"_s);
    inBothThemes([&](const QString& theme) { screenshot(*prompt, u"gate-setup-new-"_s + theme); });
    click(withText(prompt, u"Tạo khóa bảo mật"_s));
    ASSERT_TRUE(waitUntil([&] { return router().location() == u"/recovery-key-setup"_s; }));

    auto* screen = host().screen<RecoveryKeySetupScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->recoveryKey().has_value(); }, 90s));
    const QString key = *screen->recoveryKey();
    EXPECT_EQ(screen->keyLabel()->text(), key);
    EXPECT_EQ(openDialog(u"replace-existing-keys"_s), nullptr) << "a new account has nothing to replace";
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    inBothThemes([&](const QString& theme) { screenshot(host(), u"recovery-key-setup-key-"_s + theme); });

    QCheckBox* saved = screen->savedCheckBox();
    QTest::mouseClick(saved, Qt::LeftButton, {}, QPoint(10, saved->height() / 2));
    ASSERT_TRUE(screen->savedCheckBox()->isChecked());
    ASSERT_TRUE(screen->continueButton()->isEnabled());
    click(screen->continueButton());
    ASSERT_TRUE(waitUntil([&] { return router().location() == u"/"_s; }, 30s));

    EXPECT_EQ(notifier().value().setupState, E2EESetupState::complete);
    EXPECT_EQ(notifier().value().recoveryKey, key);
    EXPECT_EQ(runTask(service.cryptoService().getRecoveryKey()), key);
    EXPECT_EQ(runTask(service.cryptoService().checkEncryptionGateRequirement()),
        EncryptionGateRequirement::alreadyUnlocked);
}

} // namespace
} // namespace zv::test
