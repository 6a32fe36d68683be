#pragma once

#include "features/security_setup/logic/session_owner_check.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QStackedWidget;

namespace zv {

class AccountTopBar;
class BusySpinner;
class E2EENotifier;
class SecretField;
class SecurityButton;
class SecurityDialog;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Creates the account's recovery key and shows it once (routes "/recovery-key-setup" and
// "/security/recovery-key-setup"). An account without keys gets the first-device set-up at once; one that may
// already hold keys is asked first whether to use the old key or to replace every key (with the account
// password unless it signed in through single sign-on). "Tiếp tục" stores the key for the account it was made
// for, completes the set-up and goes to "/"; leaving with an unconfirmed key asks first.
class RecoveryKeySetupScreen : public QWidget
{
    Q_OBJECT

public:
    RecoveryKeySetupScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr);
    ~RecoveryKeySetupScreen() override;

    // Called with each dialog as it opens (tests and screenshots answer it).
    void setDialogObserver(std::function<void(SecurityDialog*)> observer) { dialogOpened_ = std::move(observer); }

    // What the screen shows, for tests.
    const std::optional<QString>& recoveryKey() const { return recoveryKey_; }
    bool isGenerating() const { return generating_; }
    bool replaceMode() const { return replaceMode_; }
    bool existingKeysDetected() const { return existingKeysDetected_; }
    QLabel* keyLabel() const { return keyLabel_; }
    QLabel* failureHintLabel() const { return failureHint_; }
    SecurityButton* retryButton() const { return retry_; }
    SecurityButton* passwordRetryButton() const { return passwordRetry_; }
    SecurityButton* copyButton() const { return copy_; }
    QCheckBox* savedCheckBox() const { return saved_; }
    SecurityButton* continueButton() const { return continue_; }
    AccountTopBar* topBar() const { return topBar_; }

    void handleBackNavigation();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> guardThenGenerate();
    QCoro::Task<void> offerResetOrRestore();
    QCoro::Task<void> generateRecoveryKey();
    QCoro::Task<void> retryGeneration();
    QCoro::Task<void> promptPasswordAndRetryReset();
    QCoro::Task<void> confirmAndSave();
    QCoro::Task<void> askBeforeLeaving();
    void copyToClipboard();
    void leave();
    void refresh();
    QCoro::Task<std::optional<int>> ask(SecurityDialog* dialog);
    E2EENotifier& notifier() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::function<void(SecurityDialog*)> dialogOpened_;

    std::optional<QString> recoveryKey_;
    // The session the shown key was made for; "Tiếp tục" stores it only for that session.
    SessionOwnerCheck keyOwner_;
    bool confirmedSaved_ = false;
    bool saving_ = false;
    bool generating_ = true;
    bool replaceMode_ = false;
    bool existingKeysDetected_ = false;
    bool offerPasswordRetry_ = false;
    std::optional<QString> accountPassword_;
    std::optional<QString> failureHintText_;

    AccountTopBar* topBar_ = nullptr;
    QStackedWidget* panel_ = nullptr;
    QLabel* keyLabel_ = nullptr;
    QWidget* generatingView_ = nullptr;
    QWidget* failureView_ = nullptr;
    QLabel* failureHint_ = nullptr;
    QBoxLayout* failureButtons_ = nullptr;
    SecurityButton* retry_ = nullptr;
    SecurityButton* passwordRetry_ = nullptr;
    SecurityButton* copy_ = nullptr;
    QCheckBox* saved_ = nullptr;
    SecurityButton* continue_ = nullptr;
    BusySpinner* savingSpinner_ = nullptr;
};

} // namespace zv
