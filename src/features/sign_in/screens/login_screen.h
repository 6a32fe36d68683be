#pragma once

#include "core/matrix/session/homeserver_info.h"
#include "core/sign_in/sign_in_deployment.h"
#include "core/sign_in/sign_on_launcher.h"
#include "features/sign_in/logic/login_texts.h"
#include "shared/widgets/language_sheet.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zv {
class VanorLogo;
}

namespace zv::platform::router {
class Router;
}

namespace zv::platform::state {
class ProviderContainer;
}

namespace zv {
class BusySpinner;
class GlyphButton;
}

namespace zv::sign_in {

class AuthToggle;
class LoginButton;
class LoginTextField;
class RegistrationNotice;
class SectionDivider;
class SsoCard;
class TextLink;

// The sign-in screen (route "/login"): a signed-out user signs in with a user name and password, or registers in
// place, on the homeserver of their choice (the organisation's by default, changed under "Advanced Settings",
// where discovery resolves it), or through the organisation's or the public homeserver's single sign-on. Opened
// with isAddingAccount, a signed-in user adds a further account; the page then closes instead of leaving for the
// shell. The screen does no protocol work itself: the authentication and discovery notifiers of the Matrix
// session do, and the screen shows their progress and errors. Its texts follow the active catalogue.
class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxContentWidth = 480;

    LoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                SignInDeployment deployment, bool isAddingAccount, std::shared_ptr<SignOnLauncher> signOn,
                QWidget* parent = nullptr);

    bool isAddingAccount() const { return isAddingAccount_; }
    bool isLoginMode() const { return loginMode_; }
    bool isAdvancedOpen() const { return advancedOpen_; }
    bool isDiscovering() const { return discovering_; }
    const std::optional<HomeserverInfo>& discoveredServer() const { return discovered_; }
    // The discovered server's base URL while one is held, else the typed address without surrounding spaces.
    QString effectiveAddress() const;
    const LoginTexts& texts() const { return texts_; }

    // What the screen shows, for tests.
    QLabel* titleLabel() const { return title_; }
    GlyphButton* backButton() const { return back_; }
    GlyphButton* languageButton() const { return language_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    AuthToggle* authToggle() const { return toggle_; }
    SsoCard* organisationSsoCard() const { return organisationCard_; }
    SsoCard* publicSsoCard() const { return publicCard_; }
    SectionDivider* ssoDivider() const { return divider_; }
    RegistrationNotice* registrationNotice() const { return notice_; }
    TextLink* advancedToggle() const { return advancedToggle_; }
    LoginTextField* addressField() const { return addressField_; }
    GlyphButton* discoverButton() const { return discoverButton_; }
    QLabel* discoveredBox() const { return discoveredBox_; }
    LoginTextField* userField() const { return userField_; }
    LoginTextField* passwordField() const { return passwordField_; }
    GlyphButton* passwordEye() const { return eye_; }
    TextLink* forgotPasswordLink() const { return forgot_; }
    QLabel* consentLine() const { return consent_; }
    LoginButton* mainButton() const { return mainButton_; }
    TextLink* helpButton() const { return help_; }
    TextLink* privacyLink() const { return privacyLink_; }
    TextLink* termsLink() const { return termsLink_; }
    LanguageSheet* languagePicker() const;

    // The screen's actions, as its controls run them.
    QCoro::Task<void> discoverHomeserver();
    QCoro::Task<void> submit();
    QCoro::Task<void> startSignOn();
    void showLanguagePicker();

signals:
    // A sign-in, sign-on or registration of this screen completed; the screen has navigated on.
    void authenticated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Sections, top to bottom.
    QWidget* buildAppBar();
    void buildHeader(QVBoxLayout* column);
    void buildSignOnBlock(QVBoxLayout* column);
    void buildAdvancedSection(QVBoxLayout* column);
    void buildFormFields(QVBoxLayout* column);
    void buildTermsAndPrivacyNotice(QVBoxLayout* column);
    void buildLoginButton(QVBoxLayout* column);
    void buildHelpCenter(QVBoxLayout* column);

    void refreshTexts();
    void refreshColors();
    void refreshMode();
    void refreshKind();
    void refreshDiscovery();
    void refreshAuthState();

    void setLoginMode(bool loginMode);
    void setAdvancedOpen(bool open);
    void onHomeserverChanged();
    void onBackPressed();
    bool validateForm();
    QCoro::Task<bool> sendForm(bool registering);
    QCoro::Task<void> onLoginPressed();
    QCoro::Task<void> onRegisterPressed();
    QCoro::Task<void> checkExistingSession();
    void completeAccountSwitch();
    void completeAuthenticatedNavigation(std::optional<bool> popResult);
    void showSnackBar(const QString& text, const QColor& color);
    void openExternal(const QUrl& url);
    void pushPage(const QString& location);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    SignInDeployment deployment_;
    bool isAddingAccount_;
    std::shared_ptr<SignOnLauncher> signOn_;
    LoginTexts texts_;

    bool loginMode_ = true;
    bool advancedOpen_ = false;
    bool discovering_ = false;
    bool passwordHidden_ = true;
    bool signingOn_ = false;
    std::optional<HomeserverInfo> discovered_;
    std::optional<QString> shownError_;

    QScrollArea* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    GlyphButton* back_ = nullptr;
    GlyphButton* language_ = nullptr;
    VanorLogo* logo_ = nullptr;
    QLabel* greeting_ = nullptr;
    QLabel* subtitle_ = nullptr;
    AuthToggle* toggle_ = nullptr;
    QWidget* ssoBlock_ = nullptr;
    SsoCard* organisationCard_ = nullptr;
    SsoCard* publicCard_ = nullptr;
    SectionDivider* divider_ = nullptr;
    RegistrationNotice* notice_ = nullptr;
    QWidget* noticeSpace_ = nullptr;
    TextLink* advancedToggle_ = nullptr;
    QWidget* addressSection_ = nullptr;
    QLabel* addressCaption_ = nullptr;
    LoginTextField* addressField_ = nullptr;
    BusySpinner* discoverRing_ = nullptr;
    GlyphButton* discoverButton_ = nullptr;
    QLabel* discoveredBox_ = nullptr;
    LoginTextField* userField_ = nullptr;
    LoginTextField* passwordField_ = nullptr;
    GlyphButton* eye_ = nullptr;
    TextLink* forgot_ = nullptr;
    QLabel* consent_ = nullptr;
    LoginButton* mainButton_ = nullptr;
    TextLink* help_ = nullptr;
    TextLink* privacyLink_ = nullptr;
    TextLink* termsLink_ = nullptr;
    QPointer<LanguageSheet> picker_;
};

// The screen as the route table shows it: the deployment of this build, the organisation's homeserver as the
// Matrix session knows it, and the sign-on launcher the application provides.
QWidget* createLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                           bool isAddingAccount, std::shared_ptr<SignOnLauncher> signOn);

} // namespace zv::sign_in
