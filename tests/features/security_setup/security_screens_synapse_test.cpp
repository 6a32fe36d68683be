// The encryption set-up, cross-signing bootstrap and recovery key display screens, the state holder across an
// account switch, and the gate's retries, against the local homeserver and the real keyring.
#include "core/services/app_log_service.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/core/matrix/crypto/setup/backed_up_first_device.h"
#include "tests/features/security_setup/security_screen_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// Long enough that the gate never asks during a test of the screens themselves.
constexpr auto kNoGate = std::chrono::hours(1);

class SecurityScreensSynapse : public SecurityScreenFixture
{
protected:
    void TearDown() override
    {
        first_.stop();
        SecurityScreenFixture::TearDown();
    }

    QString snackText(QWidget* page)
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(page);
        return overlay ? overlay->currentText() : QString();
    }

    template <class Screen>
    Screen* open(const QString& location)
    {
        router().go(location);
        QCoreApplication::processEvents();
        return host().screen<Screen>();
    }

    static void tick(QCheckBox* box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    }

    FirstDevice first_;
};

TEST_F(SecurityScreensSynapse, ANewAccountSetsUpFromTheBootstrapScreenThenSeesAndSavesItsKey)
{
    const TestUser user = newAccount(u"bootstrap-new"_s);
    useService(startSignedIn(user));
    show(securityRoutes(), u"/"_s, kNoGate);

    auto* entry = open<E2EESetupScreen>(u"/e2ee-setup"_s);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(waitUntil([&] { return entry->currentView() == entry->firstDeviceView(); }, 30s));
    inBothThemes([&](const QString& theme) { screenshot(host(), u"e2ee-setup-first-device-"_s + theme); });
    click(withText(entry, u"Nhập khóa phục hồi đã có"_s));
    EXPECT_EQ(router().location(), u"/recovery-key-restore"_s);
    router().pop();
    click(entry->skipButton());
    EXPECT_EQ(router().location(), u"/"_s);
    EXPECT_EQ(notifier().value().setupState, E2EESetupState::complete);

    // A skipped set-up is not a secured account: the bootstrap screen reads the account again.
    auto* bootstrap = open<BootstrapCrossSigningScreen>(u"/security/cross-signing"_s);
    ASSERT_NE(bootstrap, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bootstrap->currentBody() == bootstrap->form(); }, 30s));
    EXPECT_EQ(bootstrap->heading()->text(), u"Set up Cross-Signing"_s);
    bootstrap->passwordField()->setText(u"   "_s);
    click(bootstrap->setupButton());
    EXPECT_EQ(snackText(bootstrap), u"Please enter your Matrix password for verification"_s);
    inBothThemes([&](const QString& theme) { screenshot(host(), u"bootstrap-form-"_s + theme); });

    bootstrap->passwordField()->setText(user.password);
    bootstrap->passphraseField()->setText(u"  "_s);
    click(bootstrap->setupButton());
    ASSERT_TRUE(waitUntil([&] { return bootstrap->currentBody() == bootstrap->keyPanel(); }, 90s))
        << notifier().value().error.value_or(QString()).toStdString();
    EXPECT_EQ(openDialog(u"bootstrap-existing-keys"_s), nullptr);
    const QString key = *notifier().value().recoveryKey;
    EXPECT_EQ(bootstrap->keyLabel()->text(), key);
    EXPECT_EQ(bootstrap->heading()->text(), u"Account Secured!"_s);
    EXPECT_FALSE(bootstrap->doneButton()->isEnabled());
    inBothThemes([&](const QString& theme) { screenshot(host(), u"bootstrap-key-"_s + theme); });
    tick(bootstrap->savedCheckBox());
    EXPECT_TRUE(bootstrap->doneButton()->isEnabled());

    // The set-up screen now finds the account complete and leaves for the room list by itself, once.
    auto* done = open<E2EESetupScreen>(u"/e2ee-setup"_s);
    ASSERT_TRUE(waitUntil([&] { return done->currentView() == done->completeView(); }, 30s));
    inBothThemes([&](const QString& theme) { screenshot(host(), u"e2ee-setup-complete-"_s + theme); });
    ASSERT_TRUE(waitUntil([&] { return router().location() == u"/"_s; }, 10s));

    auto* display = open<RecoveryKeyDisplayScreen>(u"/security/recovery-key-display"_s);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !display->isLoading(); }, 20s));
    EXPECT_EQ(display->recoveryKey(), key);
    EXPECT_EQ(display->keyLabel()->text(), key);
    inBothThemes([&](const QString& theme) { screenshot(host(), u"recovery-key-display-"_s + theme); });
    click(display->eyeButton());
    EXPECT_EQ(display->keyLabel()->text(), u"••••-••••-••••-••••-••••-••••-••••-••••"_s);
    click(display->copyButton());
    EXPECT_TRUE(display->isCopied());
    EXPECT_EQ(display->copyButton()->label(), u"Copied!"_s);

    QTemporaryDir folder;
    const QString path = folder.filePath(u"key.txt"_s);
    display->setSaveLocationPicker([&] { return path; });
    auto declined = display->shareKey();
    SecurityDialog* ask = waitForDialog(u"share-recovery-key"_s, 5s);
    ASSERT_NE(ask, nullptr);
    inBothThemes([&](const QString& theme) { screenshot(*ask, u"recovery-key-share-dialog-"_s + theme); });
    click(withText(ask, u"Hủy"_s));
    runTask(std::move(declined));
    EXPECT_FALSE(QFile::exists(path));
    auto accepted = display->shareKey();
    ask = waitForDialog(u"share-recovery-key"_s, 5s);
    ASSERT_NE(ask, nullptr);
    click(withText(ask, u"Tiếp tục Chia sẻ"_s));
    runTask(std::move(accepted));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), RecoveryKeyDisplayScreen::shareText(key));
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

TEST_F(SecurityScreensSynapse, AnAccountWithKeysIsAskedBeforeAnyKeyIsReplaced)
{
    const TestUser user = newAccount(u"bootstrap-old"_s);
    first_.start(user);
    useService(startSignedIn(user));
    show(securityRoutes(), u"/"_s, kNoGate);

    auto* entry = open<E2EESetupScreen>(u"/e2ee-setup"_s);
    ASSERT_TRUE(waitUntil([&] { return entry->currentView() == entry->verificationView(); }, 30s));
    inBothThemes([&](const QString& theme) { screenshot(host(), u"e2ee-setup-verification-"_s + theme); });
    click(entry->skipButton());
    EXPECT_EQ(router().location(), u"/"_s);
    EXPECT_EQ(notifier().value().setupState, E2EESetupState::complete);

    // Cross-signing set up by the first device counts as secured: no form to reset it from here.
    auto* bootstrap = open<BootstrapCrossSigningScreen>(u"/security/cross-signing"_s);
    ASSERT_TRUE(waitUntil([&] {
        return !bootstrap->isCheckingSignIn() && !notifier().value().isLoading
            && notifier().value().setupState == E2EESetupState::needsVerification;
    }, 30s));
    EXPECT_EQ(bootstrap->heading()->text(), u"Account Secured!"_s);
    EXPECT_NE(bootstrap->currentBody(), bootstrap->form());
    SecurityDialog* ask = nullptr;

    // The set-up screen asks the same question before it creates anything.
    auto* setup = open<RecoveryKeySetupScreen>(u"/recovery-key-setup"_s);
    ask = waitForDialog(u"replace-existing-keys"_s, 30s);
    ASSERT_NE(ask, nullptr);
    inBothThemes([&](const QString& theme) { screenshot(*ask, u"replace-existing-keys-"_s + theme); });
    click(withText(ask, u"Vẫn tạo khóa mới"_s));
    auto* password = ask->findChild<SecretField*>(u"replace-password"_s);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->error(), u"Vui lòng nhập mật khẩu đăng nhập tài khoản để xác nhận tạo khóa mới"_s);
    password->setText(u"not the password"_s);
    click(withText(ask, u"Vẫn tạo khóa mới"_s));
    ASSERT_TRUE(waitUntil([&] { return !setup->isGenerating(); }, 90s));
    EXPECT_TRUE(setup->replaceMode());
    EXPECT_EQ(snackText(setup), u"Mật khẩu tài khoản không đúng. Vui lòng kiểm tra và nhập lại."_s);
    EXPECT_TRUE(setup->passwordRetryButton()->isVisible());
    inBothThemes([&](const QString& theme) { screenshot(host(), u"recovery-key-setup-failed-"_s + theme); });

    click(setup->passwordRetryButton());
    ask = waitForDialog(u"account-password"_s, 5s);
    ASSERT_NE(ask, nullptr);
    password = ask->findChild<SecretField*>(u"account-password-field"_s);
    EXPECT_EQ(password->text(), u"not the password"_s) << "the last password is offered again";
    inBothThemes([&](const QString& theme) { screenshot(*ask, u"account-password-dialog-"_s + theme); });
    password->setText(u"  "_s + user.password + u"  "_s);
    click(withText(ask, u"Xác nhận & Tạo khóa"_s));
    ASSERT_TRUE(waitUntil([&] { return setup->recoveryKey().has_value(); }, 90s))
        << snackText(setup).toStdString();

    click(setup->topBar()->backButton());
    ask = waitForDialog(u"unsaved-key"_s, 5s);
    ASSERT_NE(ask, nullptr);
    inBothThemes([&](const QString& theme) { screenshot(*ask, u"unsaved-key-"_s + theme); });
    click(withText(ask, u"Ở lại lưu khóa"_s));
    EXPECT_EQ(router().location(), u"/recovery-key-setup"_s);
}

TEST_F(SecurityScreensSynapse, AnotherAccountStartsFromNothingAndIsNeverGivenTheFirstAccountsKey)
{
    const TestUser first = newAccount(u"switch-a"_s);
    const TestUser second = newAccount(u"switch-b"_s);
    MatrixService& service = startSignedIn(first);
    useService(service);
    show(securityRoutes(), u"/"_s, kNoGate);
    auto* setup = open<RecoveryKeySetupScreen>(u"/recovery-key-setup"_s);
    ASSERT_TRUE(waitUntil([&] { return setup->recoveryKey().has_value(); }, 90s));
    EXPECT_EQ(notifier().value().setupState, E2EESetupState::complete);
    EXPECT_TRUE(notifier().value().recoveryKey.has_value());

    runTask(service.loginWithPassword(homeserverUrl().toString(), second.password, second.userId), 60s);
    ASSERT_EQ(service.currentUserId(), second.userId);
    EXPECT_EQ(notifier().value().setupState, E2EESetupState::unknown);
    EXPECT_FALSE(notifier().value().recoveryKey.has_value());

    tick(setup->savedCheckBox());
    click(setup->continueButton());
    ASSERT_TRUE(waitUntil([&] { return !snackText(setup).isEmpty(); }, 10s));
    EXPECT_EQ(snackText(setup), u"Lỗi: Session changed"_s);
    EXPECT_EQ(router().location(), u"/recovery-key-setup"_s);
    EXPECT_EQ(runTask(service.cryptoService().getRecoveryKey()), std::nullopt);
    EXPECT_EQ(notifier().value().setupState, E2EESetupState::unknown);
}

TEST_F(SecurityScreensSynapse, TheGateRunsOncePerUserAndGivesUpAfterThreeRetries)
{
    const TestUser user = newAccount(u"gate-retry"_s);
    useService(startSignedIn(user));
    AppLogService::clear();
    show(securityRoutes(), u"/"_s, 10ms);
    gate_->setTiming({.startDelay = 10ms, .syncWait = 100ms, .verificationPoll = 10ms});
    int checks = 0;
    gate_->setRequirementCheck([&]() -> QCoro::Task<EncryptionGateRequirement> {
        ++checks;
        throw std::runtime_error("keys/query failed");
        co_return EncryptionGateRequirement::needsSetup;
    });
    emit access_->stateAssigned(MatrixServiceState::loggedIn);
    emit access_->stateAssigned(MatrixServiceState::syncing);
    ASSERT_TRUE(waitUntil([&] { return checks > 0 && !gate_->isRunning(); }, 20s));
    EXPECT_EQ(checks, 4);
    const QList<LogEntry> logs = AppLogService::logs();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const LogEntry& entry) {
        return entry.tag == u"E2EE-GATE"_s
            && entry.message == u"Cổng mã hoá: vẫn không kiểm tra được sau 3 lần thử lại, dừng"_s;
    }));

    // The same user is not asked again until the session signs out and in.
    emit access_->stateAssigned(MatrixServiceState::syncing);
    platform::async::processEventsFor(100ms);
    EXPECT_EQ(checks, 4);
    emit access_->stateAssigned(MatrixServiceState::loggedOut);
    gate_->setRequirementCheck([&]() -> QCoro::Task<EncryptionGateRequirement> {
        ++checks;
        co_return EncryptionGateRequirement::alreadyUnlocked;
    });
    emit access_->stateAssigned(MatrixServiceState::loggedIn);
    ASSERT_TRUE(waitUntil([&] { return checks == 5 && !gate_->isRunning(); }, 20s));
    EXPECT_EQ(gate_->gatedUserId(), user.userId);
}

} // namespace
} // namespace zv::test
