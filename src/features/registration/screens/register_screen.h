#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zv {

class AccountTopBar;
class FormField;
class GlyphButton;
class HomeserverCapabilityService;
class MatrixAuthNotifier;
class MessageCard;
class BusySpinner;
class RegisterController;
class ThemedLabel;
struct RegisterTexts;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Registration on a homeserver that allows it (route "/register"). The user checks the homeserver first; the
// probe's decision shows the form, explains that registration is closed, or says the server gave no clear
// answer. A successful registration signs the new account in and leaves for the main shell.
class RegisterScreen : public QWidget
{
    Q_OBJECT

public:
    // Deployment settings the screen shows.
    struct Settings {
        QString publicHomeserverHost;
        QUrl termsUrl;
        QUrl privacyUrl;
    };

    RegisterScreen(platform::state::ProviderContainer& providers, platform::router::Router* router, Settings settings,
        std::optional<QString> homeserver = std::nullopt, HomeserverCapabilityService* probe = nullptr,
        QWidget* parent = nullptr);
    ~RegisterScreen() override;

    // What the screen shows, for tests.
    AccountTopBar* topBar() const { return topBar_; }
    FormField* addressField() const { return address_; }
    FormField* userNameField() const { return userName_; }
    FormField* passwordField() const { return password_; }
    FormField* confirmationField() const { return confirmation_; }
    GlyphButton* checkButton() const { return check_; }
    MessageCard* decisionCard() const { return decisionCard_; }
    QWidget* form() const { return form_; }
    QLabel* stepHintLabel() const;
    QLabel* consentLabel() const;
    QPushButton* registerButton() const { return register_; }
    QLabel* errorLabel() const;
    RegisterController& controller() const { return *controller_; }

public slots:
    void checkHomeserver();
    void submit();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildAddress();
    QWidget* buildForm();
    void applyTexts();
    void refresh();
    void openLink(const QString& link);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    Settings settings_;
    QPointer<MatrixAuthNotifier> auth_;
    std::unique_ptr<RegisterController> controller_;
    std::unique_ptr<RegisterTexts> texts_;

    AccountTopBar* topBar_ = nullptr;
    ThemedLabel* intro_ = nullptr;
    FormField* address_ = nullptr;
    GlyphButton* check_ = nullptr;
    BusySpinner* checking_ = nullptr;
    MessageCard* decisionCard_ = nullptr;
    QWidget* form_ = nullptr;
    FormField* userName_ = nullptr;
    FormField* password_ = nullptr;
    FormField* confirmation_ = nullptr;
    ThemedLabel* hint_ = nullptr;
    ThemedLabel* consent_ = nullptr;
    QPushButton* register_ = nullptr;
    BusySpinner* registering_ = nullptr;
    ThemedLabel* error_ = nullptr;
};

} // namespace zv
