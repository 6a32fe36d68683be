#include "features/sign_in/screens/login_screen.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"
#include "core/services/secret_redactor.h"
#include "core/sign_in/sign_in_completion.h"
#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/sign_in/widgets/login_form_widgets.h"
#include "features/sign_in/widgets/login_style.h"
#include "features/sign_in/widgets/sso_widgets.h"
#include "platform/router/router_back.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/language_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv::sign_in {

namespace {

void console(const QString& line)
{
    qInfo().noquote() << line;
}

QString describe(std::exception_ptr failure)
{
    return MatrixAuthNotifier::failureText(failure);
}

} // namespace

LoginScreen::LoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                         SignInDeployment deployment, bool isAddingAccount, std::shared_ptr<SignOnLauncher> signOn,
                         QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , deployment_(std::move(deployment))
    , isAddingAccount_(isAddingAccount)
    , signOn_(std::move(signOn))
{
    setObjectName(u"LoginScreen"_s);
    texts_ = LoginTexts::of(*providers_.read(l10nProvider), deployment_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildAppBar());

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget;
    canvas->setProperty("zvRole", u"scrollContent"_s);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 8, 24, 8);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(kMaxContentWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    centring->addWidget(content);
    buildHeader(column);
    buildSignOnBlock(column);
    buildAdvancedSection(column);
    buildFormFields(column);
    buildTermsAndPrivacyNotice(column);
    buildLoginButton(column);
    buildHelpCenter(column);
    column->addStretch(1);
    scroll_->setWidget(canvas);
    // The page's background and its circles show through the scrolling column (setWidget fills it).
    scroll_->viewport()->setAutoFillBackground(false);
    canvas->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);

    providers_.listen(l10nProvider, this, [this] {
        texts_ = LoginTexts::of(*providers_.read(l10nProvider), deployment_);
        refreshTexts();
    });
    providers_.listen(matrixAuthProvider, this, [this] { refreshAuthState(); });
    // A failure reported before the screen was built is not this screen's to announce.
    shownError_ = providers_.read(matrixAuthProvider).value().error;
    refreshTexts();
    refreshAuthState();
    QTimer::singleShot(0, this, [this] { checkExistingSession(); });
}

QString LoginScreen::effectiveAddress() const
{
    if (discovered_)
        return discovered_->baseUrl;
    return addressField_->lineEdit()->text().trimmed();
}

void LoginScreen::setLoginMode(bool loginMode)
{
    if (loginMode_ == loginMode)
        return;
    loginMode_ = loginMode;
    // A password-short message of register mode means nothing in login mode; the next submit validates again.
    passwordField_->setError(QString());
    refreshMode();
}

void LoginScreen::setAdvancedOpen(bool open)
{
    advancedOpen_ = open;
    refreshDiscovery();
}

void LoginScreen::onHomeserverChanged()
{
    discovered_.reset();
    addressField_->setError(QString());
    refreshKind();
    refreshDiscovery();
}

void LoginScreen::onBackPressed()
{
    if (!router_)
        return;
    if (!isAddingAccount_) {
        router_->go(u"/onboarding"_s);
        return;
    }
    platform::router::popOrGo(*router_, u"/"_s);
}

void LoginScreen::refreshAuthState()
{
    const MatrixAuthState& state = providers_.read(matrixAuthProvider).value();
    mainButton_->setLoading(state.isLoading);
    // Each state the notifier reports replaces the error, so a text present now belongs to a new failure.
    if (state.error && !state.error->isEmpty() && state.error != shownError_)
        showSnackBar(*state.error, VanuColors::defaultsFor(WidgetTheme::of(this).brightness).error);
    shownError_ = state.error;
}

bool LoginScreen::validateForm()
{
    const QString user = userField_->lineEdit()->text();
    const QString password = passwordField_->lineEdit()->text();
    const auto userProblem = validateUserName(user);
    const auto passwordProblem = validatePassword(password, !loginMode_);
    // The address is checked where it is shown; an empty one that is hidden is opened for the user to fill.
    const auto serverProblem = discovered_ ? std::nullopt : validateServer(addressField_->lineEdit()->text());
    if (serverProblem && !advancedOpen_)
        setAdvancedOpen(true);
    userField_->setError(userProblem ? texts_.problem(*userProblem) : QString());
    passwordField_->setError(passwordProblem ? texts_.problem(*passwordProblem) : QString());
    addressField_->setError(serverProblem ? texts_.problem(*serverProblem) : QString());
    return !userProblem && !passwordProblem && !serverProblem;
}

QCoro::Task<void> LoginScreen::submit()
{
    if (mainButton_->isLoading())
        co_return;
    if (loginMode_) {
        auto signingIn = onLoginPressed();
        co_await std::move(signingIn);
    } else {
        auto registering = onRegisterPressed();
        co_await std::move(registering);
    }
}

// Sends the valid form to the session, to sign in or to register; true when the session accepted it and the
// screen is still there.
QCoro::Task<bool> LoginScreen::sendForm(bool registering)
{
    if (!validateForm())
        co_return false;
    QPointer<LoginScreen> self(this);
    const QString homeserver = signInUrl(effectiveAddress());
    const QString user = userField_->lineEdit()->text().trimmed();
    const QString password = passwordField_->lineEdit()->text();
    auto send = &MatrixAuthNotifier::loginWithPassword;
    if (registering)
        send = &MatrixAuthNotifier::registerAccount;
    auto sending = (providers_.read(matrixAuthProvider).*send)(homeserver, password, user);
    const bool accepted = co_await std::move(sending);
    co_return accepted && self;
}

QCoro::Task<void> LoginScreen::onLoginPressed()
{
    auto signingIn = sendForm(false);
    const bool signedIn = co_await std::move(signingIn);
    if (!signedIn)
        co_return;
    completeAccountSwitch();
    completeAuthenticatedNavigation(std::nullopt);
}

QCoro::Task<void> LoginScreen::onRegisterPressed()
{
    auto registering = sendForm(true);
    const bool registered = co_await std::move(registering);
    if (!registered)
        co_return;
    // The session's registration has reset the room service itself.
    completeAuthenticatedNavigation(std::nullopt);
}

void LoginScreen::completeAccountSwitch()
{
    SignInCompletion::resetAccountState(providers_);
    if (isAddingAccount_)
        showSnackBar(QString::fromUtf8(vi_texts::accountAdded), AppColors::primaryOf(WidgetTheme::of(this)));
}

void LoginScreen::completeAuthenticatedNavigation(std::optional<bool> popResult)
{
    emit authenticated();
    if (!isAddingAccount_)
        SignInCompletion::clearShellSelection(providers_);
    if (!router_)
        return;
    if (isAddingAccount_ && router_->canPop()) {
        router_->pop(popResult ? std::optional<QVariant>(*popResult) : std::nullopt);
        return;
    }
    router_->go(u"/"_s);
}

QCoro::Task<void> LoginScreen::discoverHomeserver()
{
    const QString typed = addressField_->lineEdit()->text().trimmed();
    if (typed.isEmpty() || discovering_)
        co_return;
    QPointer<LoginScreen> self(this);
    const QString address = discoveryAddress(typed);
    discovering_ = true;
    refreshDiscovery();
    std::optional<HomeserverInfo> answer;
    std::optional<QString> failure;
    try {
        auto discovering = providers_.read(homeserverDiscoveryProvider).discover(address);
        answer = co_await std::move(discovering);
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (!self)
        co_return;
    // The notifier answers none and keeps the reason in its state when the lookup itself failed.
    if (!answer && !failure)
        failure = providers_.read(homeserverDiscoveryProvider).value().error;
    if (answer) {
        discovered_ = *answer;
        showSnackBar(QString::fromUtf8(vi_texts::serverFound) + discovered_->baseUrl,
                     VanuColors::defaultsFor(WidgetTheme::of(this).brightness).success);
    } else if (failure) {
        showSnackBar(QString::fromUtf8(vi_texts::serverNotFound) + *failure,
                     VanuColors::defaultsFor(WidgetTheme::of(this).brightness).error);
    }
    discovering_ = false;
    refreshKind();
    refreshDiscovery();
}

QCoro::Task<void> LoginScreen::startSignOn()
{
    const QString address = effectiveAddress();
    if (address.isEmpty() || signingOn_ || !signOn_)
        co_return;
    QPointer<LoginScreen> self(this);
    SignOnRequest request;
    request.baseUrl = signInUrl(address);
    request.identityProvider = signOnIdentityProvider(request.baseUrl, deployment_);
    console(u"🚀 Opening desktop SSO in the system browser for "_s + redactUrl(request.baseUrl) + u" (idp: "_s
            + request.identityProvider.value_or(QString()) + u")"_s);
    signingOn_ = true;
    bool signedIn = false;
    try {
        auto signingOn = signOn_->signOn(request, this, &providers_);
        signedIn = co_await std::move(signingOn);
    } catch (...) {
        AppLogService::warn(u"Đăng nhập SSO thất bại: "_s + describe(std::current_exception()));
    }
    if (!self)
        co_return;
    signingOn_ = false;
    if (!signedIn)
        co_return;
    completeAccountSwitch();
    completeAuthenticatedNavigation(true);
}

QCoro::Task<void> LoginScreen::checkExistingSession()
{
    QPointer<LoginScreen> self(this);
    QPointer<MatrixSessionAccess> session(providers_.read(matrixServiceProvider));
    if (!session)
        co_return;
    if (session->state() == MatrixServiceState::uninitialized) {
        try {
            auto initializing = session->initialize();
            co_await std::move(initializing);
        } catch (...) {
            console(u"⚠️ Matrix init failed on login screen: "_s + describe(std::current_exception()));
            co_return;
        }
    }
    if (!self || !session || isAddingAccount_ || !router_)
        co_return;
    const MatrixServiceState state = session->state();
    if (state == MatrixServiceState::loggedIn || state == MatrixServiceState::syncing)
        router_->go(u"/"_s);
}

LanguageSheet* LoginScreen::languagePicker() const
{
    return picker_;
}

void LoginScreen::showLanguagePicker()
{
    if (picker_ && picker_->isVisible())
        return;
    const QString current = providers_.read(localeProvider).value();
    picker_ = new LanguageSheet(
        LanguageSheet::nativeLanguages(), current,
        [this](const QString& code) { providers_.read(localeProvider).setLocale(code); }, this);
    picker_->show();
    picker_->raise();
    picker_->setFocus(Qt::PopupFocusReason);
}

void LoginScreen::showSnackBar(const QString& text, const QColor& color)
{
    // On the window, so that a snack bar shown as the page closes stays in view.
    SnackBarLook look;
    look.background = color;
    look.dismissOnTap = true;
    SnackBarOverlay::show(window(), text, SnackBarOverlay::kDefaultDurationMs, look);
}

void LoginScreen::openExternal(const QUrl& url)
{
    if (url.isEmpty())
        return;
    const auto launcher = platform::registry().service<platform::UrlLauncherService>(platform::names::urlLauncher);
    if (!launcher || !launcher->launch(url))
        AppLogService::warn(u"Không mở được trang: "_s + redactUrl(url.toString()));
}

void LoginScreen::pushPage(const QString& location)
{
    if (router_)
        router_->push(location);
}

void LoginScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), AppColors::background(theme));
    // Two soft circles, in the primary colour at the top left and in blue at the bottom right.
    const auto circle = [&](const QPointF& center, const QColor& color) {
        QRadialGradient gradient(center, 200);
        gradient.setColorAt(0, withAlpha(color, 0.10));
        gradient.setColorAt(1, withAlpha(color, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(center, 200, 200);
    };
    circle(QPointF(0, 0), AppColors::primaryOf(theme));
    circle(QPointF(width(), height()), palette::circleBlue);
}

void LoginScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && mainButton_)
        refreshColors();
}

QWidget* createLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                           bool isAddingAccount, std::shared_ptr<SignOnLauncher> signOn)
{
    SignInDeployment deployment = SignInDeployment::fromBuild(MatrixService::instance().defaultHomeserverUrl());
    return new LoginScreen(providers, router, std::move(deployment), isAddingAccount, std::move(signOn));
}

} // namespace zv::sign_in
