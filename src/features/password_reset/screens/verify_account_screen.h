#pragma once

#include "features/password_reset/providers/verify_account_controller.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace zv {

class FormField;
class BusySpinner;
class ThemedLabel;


namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Finishes a password reset (route "/verify"): the user opens the e-mail link, comes back and sets a new
// password; the screen keeps asking the homeserver until the link was opened, for up to 300 s, and says the
// password was reset only once the server accepted it.
class VerifyAccountScreen : public QWidget
{
    Q_OBJECT

public:
    VerifyAccountScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        std::unique_ptr<VerifyAccountController> controller = nullptr, QWidget* parent = nullptr);
    ~VerifyAccountScreen() override;

    VerifyAccountController& controller() const { return *controller_; }

    // What the screen shows, for tests.
    FormField* passwordField() const { return password_; }
    QLabel* messageLabel() const;
    QPushButton* resetButton() const { return reset_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    BusySpinner* progress() const { return progress_; }

public slots:
    void submitNewPassword();
    void cancel();

private:
    void refresh();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::unique_ptr<VerifyAccountController> controller_;

    FormField* password_ = nullptr;
    BusySpinner* progress_ = nullptr;
    ThemedLabel* message_ = nullptr;
    QPushButton* reset_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
};

} // namespace zv
