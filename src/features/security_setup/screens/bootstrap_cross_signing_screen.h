#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QStackedWidget;

namespace zv {

class AccountTopBar;
class E2EENotifier;
class MessageCard;
class SecretField;
class SecurityButton;
class SecurityDialog;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Sets the account's security up from scratch (routes "/profile/settings/bootstrap-cross-signing" and
// "/security/cross-signing"): new secret storage, cross-signing keys and key backup through the reset path,
// answering the server's password question with the password typed here, then shows the new recovery key.
// An account that may already hold keys is asked first and sent to the restore screen unless it confirms the
// reset; an account signed in through single sign-on gets a notice instead of the form. The screen reads the
// account's set-up status when it opens.
class BootstrapCrossSigningScreen : public QWidget
{
    Q_OBJECT

public:
    BootstrapCrossSigningScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr);
    ~BootstrapCrossSigningScreen() override;

    void setDialogObserver(std::function<void(SecurityDialog*)> observer) { dialogOpened_ = std::move(observer); }

    // What the screen shows, for tests.
    QWidget* currentBody() const;
    QWidget* ssoNotice() const { return sso_; }
    QWidget* form() const { return form_; }
    QWidget* keyPanel() const { return keyPanel_; }
    QLabel* heading() const { return heading_; }
    QLabel* keyLabel() const { return key_; }
    MessageCard* errorBox() const { return error_; }
    SecretField* passwordField() const { return password_; }
    SecretField* passphraseField() const { return passphrase_; }
    SecurityButton* setupButton() const { return setup_; }
    QCheckBox* savedCheckBox() const { return saved_; }
    SecurityButton* doneButton() const { return done_; }
    bool isCheckingSignIn() const { return checkingSignIn_; }

    QCoro::Task<void> startSetup();

private:
    QCoro::Task<void> detectLoginMethod();
    QWidget* buildSsoNotice();
    QWidget* buildSecured();
    void copyRecoveryKey();
    void refresh();
    void leave();
    E2EENotifier& notifier() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::function<void(SecurityDialog*)> dialogOpened_;
    bool checkingSignIn_ = true;
    bool singleSignOn_ = false;

    AccountTopBar* topBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* checking_ = nullptr;
    QWidget* sso_ = nullptr;
    QWidget* secured_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* description_ = nullptr;
    MessageCard* error_ = nullptr;
    QStackedWidget* below_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* keyPanel_ = nullptr;
    QWidget* nothing_ = nullptr;
    SecretField* password_ = nullptr;
    SecretField* passphrase_ = nullptr;
    SecurityButton* setup_ = nullptr;
    QLabel* key_ = nullptr;
    QCheckBox* saved_ = nullptr;
    SecurityButton* done_ = nullptr;
};

} // namespace zv
