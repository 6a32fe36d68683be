#include "features/registration/screens/register_screen.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "core/sign_in/sign_in_completion.h"
#include "core/theme/app_colors.h"
#include "features/registration/logic/register_texts.h"
#include "features/registration/providers/register_controller.h"
#include "shared/widgets/account_form.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTermsLink = u"terms"_s;
const QString kPrivacyLink = u"privacy"_s;

QCoro::Task<void> runDiscovery(QPointer<RegisterController> controller, QString address, QString invalidMessage)
{
    if (!controller)
        co_return;
    auto discovering = controller->discover(std::move(address), std::move(invalidMessage));
    co_await std::move(discovering);
}

QCoro::Task<void> runRegistration(QPointer<RegisterController> controller,
    platform::state::ProviderContainer* providers, QPointer<platform::router::Router> router, QString address,
    QString password, QString username)
{
    if (!controller)
        co_return;
    auto registering = controller->submit(std::move(address), std::move(password), std::move(username));
    const bool registered = co_await std::move(registering);
    // Also when the screen has already gone: the router's redirect may have left it once the session signed in,
    // and the selection of the previous account must not survive the registration.
    if (registered)
        SignInCompletion::leaveForMainShell(*providers, router);
}

} // namespace

RegisterScreen::RegisterScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    Settings settings, std::optional<QString> homeserver, HomeserverCapabilityService* probe, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , settings_(std::move(settings))
    , texts_(std::make_unique<RegisterTexts>())
{
    auth_ = &providers_.read(matrixAuthProvider);
    controller_ = std::make_unique<RegisterController>(*auth_, probe ? *probe : HomeserverCapabilityService::instance());

    topBar_ = new AccountTopBar(QString(), this);
    connect(topBar_, &AccountTopBar::backRequested, this, [this] {
        if (router_)
            router_->go(u"/login"_s);
    });
    QVBoxLayout* column = addAccountPage(this, topBar_, 560)->column();

    intro_ = new ThemedLabel(QString(), 400, 15, ThemedLabel::Role::muted, this);
    intro_->setWordWrap(true);
    column->addWidget(intro_);
    column->addSpacing(16);
    column->addWidget(buildAddress());
    column->addSpacing(16);
    decisionCard_ = new MessageCard(glyph::info, QString(), MessageCard::Tone::neutral, this);
    decisionCard_->setGlyph(std::nullopt);
    column->addWidget(decisionCard_);
    column->addWidget(buildForm());
    column->addSpacing(16);
    error_ = new ThemedLabel(QString(), 500, 14, ThemedLabel::Role::error, this);
    error_->setWordWrap(true);
    column->addWidget(error_);
    column->addStretch(1);

    address_->setText(homeserver.value_or(u"https://"_s + settings_.publicHomeserverHost));

    connect(controller_.get(), &platform::state::StateHolderBase::changed, this, &RegisterScreen::refresh);
    connect(auth_, &platform::state::StateHolderBase::changed, this, &RegisterScreen::refresh);
    providers_.listen(l10nProvider, this, [this] { applyTexts(); });
    applyTexts();
}

RegisterScreen::~RegisterScreen() = default;

void RegisterScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The consent links carry the theme's primary colour in their markup.
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &RegisterScreen::applyTexts, Qt::QueuedConnection);
}

QLabel* RegisterScreen::stepHintLabel() const
{
    return hint_;
}

QLabel* RegisterScreen::consentLabel() const
{
    return consent_;
}

QLabel* RegisterScreen::errorLabel() const
{
    return error_;
}

QWidget* RegisterScreen::buildAddress()
{
    address_ = new FormField(u"Homeserver"_s, settings_.publicHomeserverHost, glyph::dns, this);
    address_->edit()->setObjectName(u"registerHomeserver"_s);
    check_ = new GlyphButton(glyph::search, QString(), this, 22);
    connect(check_, &QAbstractButton::clicked, this, &RegisterScreen::checkHomeserver);
    checking_ = new BusySpinner(20, this);
    checking_->hide();
    address_->addTrailing(check_);
    address_->addTrailing(checking_);
    connect(address_, &FormField::submitted, this, &RegisterScreen::checkHomeserver);
    // The hint follows the typed address.
    connect(address_->edit(), &QLineEdit::textChanged, this, &RegisterScreen::refresh);
    return address_;
}

QWidget* RegisterScreen::buildForm()
{
    form_ = new QWidget(this);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(14);
    userName_ = new FormField(QString(), QString(), glyph::person, form_);
    column->addWidget(userName_);
    password_ = new FormField(QString(), QString(), glyph::lock, form_);
    password_->setMasked(true);
    column->addWidget(password_);
    confirmation_ = new FormField(QString(), QString(), glyph::lock, form_);
    confirmation_->setMasked(true);
    connect(confirmation_, &FormField::submitted, this, &RegisterScreen::submit);
    column->addWidget(confirmation_);
    hint_ = new ThemedLabel(QString(), 500, 13.5, ThemedLabel::Role::primary, form_);
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    consent_ = new ThemedLabel(QString(), 400, 12.5, ThemedLabel::Role::muted, form_);
    consent_->setWordWrap(true);
    consent_->setAlignment(Qt::AlignCenter);
    consent_->setTextFormat(Qt::RichText);
    consent_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(consent_, &QLabel::linkActivated, this, &RegisterScreen::openLink);
    column->addWidget(consent_);
    column->addSpacing(6);
    register_ = new QPushButton(u"Đăng ký"_s, form_);
    register_->setMinimumHeight(56);
    register_->setCursor(Qt::PointingHandCursor);
    auto* buttonRow = new QHBoxLayout(register_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    registering_ = new BusySpinner(20, register_);
    registering_->setColor(QColor(Qt::white));
    registering_->hide();
    buttonRow->addWidget(registering_, 0, Qt::AlignCenter);
    connect(register_, &QPushButton::clicked, this, &RegisterScreen::submit);
    column->addWidget(register_);
    return form_;
}

void RegisterScreen::applyTexts()
{
    *texts_ = RegisterTexts::of(providers_.read(l10nProvider));
    const RegisterTexts& t = *texts_;
    topBar_->setTitle(t.title);
    intro_->setText(t.intro);
    check_->setToolTip(t.checkServer);
    check_->setAccessibleName(t.checkServer);
    address_->setValidator([message = t.serverEmpty](const QString& text) {
        return text.trimmed().isEmpty() ? message : QString();
    });
    userName_->setLabel(t.displayName);
    userName_->setValidator([message = t.userEmpty](const QString& text) {
        return text.trimmed().isEmpty() ? message : QString();
    });
    password_->setLabel(t.password);
    password_->setValidator([message = t.passwordEmpty](const QString& text) {
        return text.isEmpty() ? message : QString();
    });
    confirmation_->setLabel(t.confirmation);
    confirmation_->setValidator([this, message = t.mismatch](const QString& text) {
        return text == password_->text() ? QString() : message;
    });
    const QColor link = AppColors::primaryOf(WidgetTheme::of(this));
    const auto anchor = [&link](const QString& href, const QString& text) {
        return u"<a href=\"%1\" style=\"color:%2; font-weight:600; text-decoration:underline;\">%3</a>"_s.arg(
            href, link.name(), text.toHtmlEscaped());
    };
    consent_->setText(t.termsLead.toHtmlEscaped() + anchor(kTermsLink, t.termsLink) + t.joiner.toHtmlEscaped()
        + anchor(kPrivacyLink, t.privacyLink) + u"."_s);
    refresh();
}

void RegisterScreen::refresh()
{
    const RegisterFormState& state = controller_->value();
    const MatrixAuthState auth = auth_ ? auth_->value() : MatrixAuthState{};

    check_->setVisible(!state.busy);
    checking_->setVisible(state.busy);

    decisionCard_->setVisible(state.decision.has_value());
    if (state.decision) {
        const bool disabled = state.decision->mode == RegistrationMode::disabled;
        decisionCard_->setTone(disabled ? MessageCard::Tone::error : MessageCard::Tone::neutral);
        decisionCard_->setText(state.decision->message);
        decisionCard_->setDetail(disabled ? u"Liên hệ Quản trị hệ thống để được cấp tài khoản."_s : QString());
        // The form's decision carries no message: the card then has nothing to say.
        decisionCard_->setVisible(!state.decision->message.isEmpty());
    }
    form_->setVisible(state.decision && state.decision->mode == RegistrationMode::matrixForm);

    const std::optional<QString> hint = controller_->stepHint(address_->text());
    hint_->setText(hint.value_or(QString()));
    hint_->setVisible(hint.has_value());

    register_->setEnabled(!auth.isLoading);
    register_->setText(auth.isLoading ? QString() : u"Đăng ký"_s);
    registering_->setVisible(auth.isLoading);

    const std::optional<QString> error = state.localError ? state.localError : auth.error;
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
}

void RegisterScreen::checkHomeserver()
{
    if (controller_->value().busy)
        return;
    runDiscovery(controller_.get(), address_->text(), texts_->invalidAddress);
}

void RegisterScreen::submit()
{
    if (auth_ && auth_->value().isLoading)
        return;
    bool valid = address_->validate();
    valid = userName_->validate() && valid;
    valid = password_->validate() && valid;
    valid = confirmation_->validate() && valid;
    if (!valid)
        return;
    runRegistration(controller_.get(), &providers_, router_, address_->text(), password_->text(),
        userName_->text());
}

void RegisterScreen::openLink(const QString& link)
{
    const QUrl target = link == kTermsLink ? settings_.termsUrl : settings_.privacyUrl;
    if (!target.isValid() || target.isEmpty()) {
        qWarning().noquote() << u"⚠️ [Register] No website page is configured for "_s + link;
        return;
    }
    try {
        auto launcher = platform::registry().service<platform::UrlLauncherService>(platform::names::urlLauncher);
        if (!launcher || !launcher->launch(target))
            qWarning().noquote() << u"⚠️ [Register] Could not open "_s + target.toString();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Register] Could not open a page: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace zv
