#pragma once

#include "shared/widgets/language_sheet.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace zv {

class AccountTopBar;
class ForgotPasswordController;
class FormField;
class GlyphButton;


namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Asks the homeserver to send a password-reset e-mail (route "/forgot-password") and hands over to the
// verification screen ("/verify"). The homeserver is the one typed on the screen, the organisation's by default.
class ForgotPasswordScreen : public QWidget
{
    Q_OBJECT

public:
    ForgotPasswordScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QString defaultHomeserverUrl, QWidget* parent = nullptr);
    ~ForgotPasswordScreen() override;

    ForgotPasswordController& controller() const { return *controller_; }

    // What the screen shows, for tests.
    AccountTopBar* topBar() const { return topBar_; }
    GlyphButton* languageButton() const { return language_; }
    FormField* homeserverField() const { return homeserver_; }
    FormField* emailField() const { return email_; }
    QLabel* messageLabel() const;
    QPushButton* sendButton() const { return send_; }
    LanguageSheet* languageSheet() const { return sheet_; }

public slots:
    void sendResetLink();
    void showLanguagePicker();

private:
    void applyTexts();
    void refresh();
    void goBack();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::unique_ptr<ForgotPasswordController> controller_;

    AccountTopBar* topBar_ = nullptr;
    GlyphButton* language_ = nullptr;
    class ThemedLabel* heading_ = nullptr;
    class ThemedLabel* description_ = nullptr;
    FormField* homeserver_ = nullptr;
    FormField* email_ = nullptr;
    class ThemedLabel* message_ = nullptr;
    QPushButton* send_ = nullptr;
    QPointer<LanguageSheet> sheet_;
};

} // namespace zv
