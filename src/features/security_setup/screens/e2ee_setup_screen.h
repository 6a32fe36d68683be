#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QLabel;
class QStackedWidget;

namespace zv {

class AccountTopBar;
class E2EENotifier;
class SecurityButton;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The entry page of end-to-end encryption (routes "/e2ee-setup" and "/security/e2ee-setup"): it checks where
// the account stands when it opens and offers the matching way on to the restore or set-up screens, a short
// confirmation that leaves for "/" by itself, or the failure with "Thử lại". "Bỏ qua" marks the set-up done
// for this session and leaves.
class E2EESetupScreen : public QWidget
{
    Q_OBJECT

public:
    E2EESetupScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr);
    ~E2EESetupScreen() override;

    // How long the completion view stays before the screen goes to "/".
    void setCompletionDelay(std::chrono::milliseconds delay) { completionDelay_ = delay; }

    // What the screen shows, for tests.
    QWidget* currentView() const;
    QWidget* firstDeviceView() const { return firstDevice_; }
    QWidget* verificationView() const { return verification_; }
    QWidget* completeView() const { return complete_; }
    QWidget* errorView() const { return error_; }
    QLabel* unverifiedLine() const { return unverified_; }
    QLabel* errorLabel() const { return errorText_; }
    QAbstractButton* skipButton() const;
    bool completionScheduled() const { return leaveTimer_.isActive(); }

private:
    QWidget* buildFirstDeviceSetup();
    QWidget* buildVerificationNeeded();
    QWidget* buildSetupComplete();
    QWidget* buildError();
    QWidget* buildSetupCard(const QString& title, const QString& description, char16_t glyph, const QString& route,
        QWidget* parent);
    QWidget* column(char16_t glyph, const QString& heading, const QString& text, QWidget* parent);
    void refresh();
    E2EENotifier& notifier() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::chrono::milliseconds completionDelay_{2000};
    QTimer leaveTimer_;
    bool showingComplete_ = false;

    AccountTopBar* topBar_ = nullptr;
    QAbstractButton* skip_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* firstDevice_ = nullptr;
    QWidget* verification_ = nullptr;
    QWidget* complete_ = nullptr;
    QWidget* error_ = nullptr;
    QLabel* unverified_ = nullptr;
    QLabel* errorText_ = nullptr;
};

} // namespace zv
