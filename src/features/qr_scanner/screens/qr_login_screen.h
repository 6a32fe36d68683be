#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace zv {

class AccountTopBar;
class ThemedLabel;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The page for signing in by QR code (route "/qr-login"): it explains that the homeserver offers no secure QR
// device linking and sends the user to password sign-in and device verification.
class QrLoginScreen : public QWidget
{
    Q_OBJECT

public:
    QrLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr);

    // What the screen shows, for tests.
    AccountTopBar* topBar() const { return topBar_; }
    ThemedLabel* heading() const { return heading_; }
    ThemedLabel* explanation() const { return explanation_; }
    ThemedLabel* advice() const { return advice_; }
    QPushButton* passwordButton() const { return button_; }

private:
    void applyTexts();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    AccountTopBar* topBar_ = nullptr;
    ThemedLabel* heading_ = nullptr;
    ThemedLabel* explanation_ = nullptr;
    ThemedLabel* advice_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace zv
