#pragma once

#include "core/matrix/session/homeserver_info.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace zv {

class FormField;
class GlyphButton;
class HomeserverCapabilityService;
class MatrixAuthNotifier;
class MatrixSessionAccess;
class MessageCard;
class BusySpinner;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// A plain password sign-in form for any Matrix homeserver (route "/matrix-login"): no single sign-on, errors
// shown inline, plain http for a homeserver on this machine, and registration offered only after the
// homeserver's registration capability was probed.
class MatrixLoginScreen : public QWidget
{
    Q_OBJECT

public:
    MatrixLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QString publicHomeserverHost, HomeserverCapabilityService* probe = nullptr, QWidget* parent = nullptr);

    // The discovered server's base URL when one is held, else the typed address, trimmed.
    QString effectiveAddress() const;
    const std::optional<HomeserverInfo>& discoveredServer() const { return discovered_; }
    bool isBusy() const { return busy_; }

    // What the screen shows, for tests.
    FormField* addressField() const { return address_; }
    FormField* userNameField() const { return userName_; }
    FormField* passwordField() const { return password_; }
    GlyphButton* discoverButton() const { return discover_; }
    GlyphButton* revealButton() const { return reveal_; }
    MessageCard* discoveredCard() const { return discoveredCard_; }
    MessageCard* errorCard() const { return errorCard_; }
    QPushButton* signInButton() const { return signIn_; }
    QPushButton* registerButton() const { return register_; }

public slots:
    void discoverHomeserver();
    void login();
    void openRegistration();

private:
    QWidget* buildHeader();
    void buildFields(QVBoxLayout* column);
    void initializeAndCheckLogin();
    void leaveWhenSignedIn();
    void setBusy(bool busy);
    void refresh();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    QString publicHomeserverHost_;
    HomeserverCapabilityService& probe_;
    QPointer<MatrixSessionAccess> session_;
    QPointer<MatrixAuthNotifier> auth_;
    bool busy_ = false;
    bool passwordShown_ = false;
    std::optional<HomeserverInfo> discovered_;

    FormField* address_ = nullptr;
    GlyphButton* discover_ = nullptr;
    BusySpinner* discovering_ = nullptr;
    MessageCard* discoveredCard_ = nullptr;
    FormField* userName_ = nullptr;
    FormField* password_ = nullptr;
    GlyphButton* reveal_ = nullptr;
    MessageCard* errorCard_ = nullptr;
    QPushButton* signIn_ = nullptr;
    BusySpinner* signingIn_ = nullptr;
    QPushButton* register_ = nullptr;
};

} // namespace zv
