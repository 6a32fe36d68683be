// The security set-up screens against the local homeserver and the real keyring, as a user meets them: a new
// account is asked to create its first recovery key right after sign-in and ends on the room list with the key
// in the keyring.
#include "features/security_setup/logic/recovery_key_input.h"
#include "features/security_setup/screens/recovery_key_restore_screen.h"
#include "features/security_setup/screens/recovery_key_setup_screen.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/async/event_wait.h"
#include "platform/matrix/api/device_api.h"
#include "tests/core/matrix/crypto/setup/backed_up_first_device.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/security_setup/security_screen_fixture.h"
#include "tests/support/shown_text.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class SecuritySetupSynapse : public SecurityScreenFixture
{
protected:
    void TearDown() override
    {
        first_.stop();
        SecurityScreenFixture::TearDown();
    }

    FirstDevice first_;
};

TEST_F(SecuritySetupSynapse, ANewAccountCreatesItsFirstKeyFromTheGateAndKeepsItInTheKeyring)
{
    const TestUser user = newAccount(u"gate-new"_s);
    MatrixService& service = startSignedIn(user);
    useService(service);
    show(securityRoutes(), u"/"_s);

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

// An account that a script made: the registration session and a plain password login are signed in, and
// neither ever uploaded device keys. Signing in through the app is still the account's first device.
TEST_F(SecuritySetupSynapse, SignInsWithoutDeviceKeysStillGetTheFirstKeySetUpAndLaterWaitsForTheNextRun)
{
    const TestUser user = runTask(registerUser(u"gate-script"_s));
    runTask(passwordLogin(user));
    MatrixService& service = startSignedIn(user);
    useService(service);
    show(securityRoutes(), u"/"_s);

    SecurityDialog* prompt = waitForDialog(u"encryption-gate-setup"_s);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(openDialog(u"encryption-gate-restore"_s), nullptr);
    EXPECT_EQ(prompt->titleLabel()->text(), u"Thiết lập bảo mật lần đầu"_s);

    // "Để sau" closes the dialog and opens nothing; this user is not asked again while the session lasts.
    click(withText(prompt, u"Để sau"_s));
    ASSERT_TRUE(waitUntil([&] { return !gate_->isRunning(); }));
    EXPECT_EQ(openDialog(u"encryption-gate-setup"_s), nullptr);
    EXPECT_EQ(router().location(), u"/"_s);
    emit access_->stateAssigned(MatrixServiceState::syncing);
    platform::async::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(gate_->isRunning());
    EXPECT_EQ(openDialog(u"encryption-gate-setup"_s), nullptr);
}

} // namespace
} // namespace zv::test

namespace zv::test {
namespace {

TEST_F(SecuritySetupSynapse, ASecondDeviceRestoresWithAKeyTypedInGroupsAndReadsAnOlderMessage)
{
    const TestUser user = newAccount(u"gate-restore"_s);
    const QString recoveryKey = first_.start(user);
    const QString eventId = first_.sendBackedUp(u"written before this device existed"_s);
    // The first device's name is whatever its owner typed on another client, markup included.
    const QString firstName = u"<b>Máy cũ</b> & R&D"_s;
    runTask(matrix::setDeviceDisplayName(*first_.client->sharedApi(), first_.client->deviceId(), firstName));
    MatrixService& service = startSignedIn(user);
    EXPECT_TRUE(readMessage(service, first_.roomId, eventId).isEmpty());
    useService(service);
    show(securityRoutes(), u"/"_s);

    SecurityDialog* prompt = waitForDialog(u"encryption-gate-restore"_s);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->titleLabel()->text(), u"Khôi phục tin nhắn mã hoá"_s);
    inBothThemes([&](const QString& theme) { screenshot(*prompt, u"gate-restore-existing-"_s + theme); });
    click(withText(prompt, u"Khôi phục / Xác minh"_s));
    ASSERT_TRUE(waitUntil([&] { return router().location() == u"/recovery-key-restore"_s; }));
    auto* screen = host().screen<RecoveryKeyRestoreScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->currentTab(), RecoveryKeyRestoreScreen::keyTab);

    // The first device is the other device the third tab offers.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingDevices() && !screen->otherDevices().empty(); }, 30s));
    EXPECT_EQ(screen->otherDevices().front().deviceId, first_.client->deviceId());
    const QString requestText = u"Gửi yêu cầu tới "_s + firstName + u" ("_s + first_.client->deviceId() + u")"_s;
    QStringList requestTips;
    for (const SecurityButton* button : screen->findChildren<SecurityButton*>()) {
        if (!button->toolTip().isEmpty())
            requestTips << shownText(button->toolTip(), Qt::AutoText);
    }
    EXPECT_EQ(requestTips.join(u'\n').toStdString(), requestText.toStdString());

    // Groups over several lines, as a key copied from a note.
    QString typed = u"\n  "_s + recoveryKey;
    typed.replace(12, 1, u"\n"_s);
    typed.replace(27, 1, u"   "_s);
    screen->keyField()->setPlainText(typed + u"\n\n"_s);
    inBothThemes([&](const QString& theme) { screenshot(host(), u"recovery-key-restore-key-"_s + theme); });
    screen->tabBar()->setCurrentIndex(RecoveryKeyRestoreScreen::devicesTab);
    inBothThemes([&](const QString& theme) { screenshot(host(), u"recovery-key-restore-devices-"_s + theme); });
    screen->tabBar()->setCurrentIndex(RecoveryKeyRestoreScreen::keyTab);
    click(screen->keyButton());
    EXPECT_TRUE(screen->isRestoring());
    ASSERT_TRUE(waitUntil([&] { return router().location() == u"/"_s; }, 120s));
    const SnackBarOverlay* notice = SnackBarOverlay::current(host().window());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->currentText(), u"Khôi phục thành công!"_s);

    EXPECT_EQ(notifier().value().setupState, E2EESetupState::complete);
    EXPECT_EQ(notifier().value().recoveryKey, normalizeRecoveryKey(typed));
    EXPECT_EQ(readMessage(service, first_.roomId, eventId), u"written before this device existed"_s);
}

TEST_F(SecuritySetupSynapse, AWrongKeyOrAShortOneKeepsTheUserOnTheScreenWithTheReason)
{
    const TestUser user = newAccount(u"restore-wrong"_s);
    first_.start(user);
    MatrixService& service = startSignedIn(user);
    useService(service);
    show(securityRoutes(), u"/recovery-key-restore?tab=passphrase"_s, std::chrono::hours(1));
    auto* screen = host().screen<RecoveryKeyRestoreScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->currentTab(), RecoveryKeyRestoreScreen::passphraseTab);

    click(screen->passphraseButton());
    EXPECT_EQ(screen->errorText(), u"Vui lòng nhập mật khẩu bảo mật."_s);
    screen->tabBar()->setCurrentIndex(RecoveryKeyRestoreScreen::keyTab);
    screen->keyField()->setPlainText(u"EsTc ABCD-EFGH IJKL MNOP QRS"_s);
    click(screen->keyButton());
    EXPECT_EQ(screen->errorText(), u"Khóa không hợp lệ. Vui lòng kiểm tra lại."_s);
    EXPECT_FALSE(screen->isRestoring());
    screen->keyField()->setPlainText(u"EsTc ABCD EFGH IJKL MNOP QRST UVWX YZab cdef ghij klmn opqr"_s);
    EXPECT_EQ(screen->errorText(), std::nullopt) << "typing clears the reason";
    click(screen->keyButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->isRestoring(); }, 60s));
    EXPECT_EQ(screen->errorText(), u"Không thể khôi phục. Vui lòng kiểm tra lại thông tin và thử lại."_s);
    EXPECT_EQ(router().location(), u"/recovery-key-restore?tab=passphrase"_s);
    EXPECT_TRUE(notifier().value().error->startsWith(u"Key restore failed: "_s));
    inBothThemes([&](const QString& theme) { screenshot(host(), u"recovery-key-restore-error-"_s + theme); });
}

} // namespace
} // namespace zv::test
