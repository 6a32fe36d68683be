#include "features/password_reset/screens/forgot_password_screen.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/password_reset/logic/forgot_password_texts.h"
#include "features/password_reset/providers/forgot_password_controller.h"
#include "shared/widgets/account_form.h"
#include "platform/router/router_back.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<void> runSend(QPointer<ForgotPasswordController> controller, QPointer<platform::router::Router> router,
    QString email, QString homeserver)
{
    if (!controller)
        co_return;
    auto sending = controller->send(std::move(email), std::move(homeserver));
    const bool sent = co_await std::move(sending);
    if (sent && controller && router) {
        auto pushing = router->push(u"/verify"_s);
        co_await std::move(pushing);
    }
}

// The send button: a pill in the primary colour with a soft shadow of the same colour.
class SendButton : public QPushButton
{
public:
    explicit SendButton(QWidget* parent) : QPushButton(parent)
    {
        setFixedHeight(56);
        setCursor(Qt::PointingHandCursor);
        setFont(WidgetTheme::font(700, 18));
        shadow_ = new QGraphicsDropShadowEffect(this);
        shadow_->setBlurRadius(16);
        shadow_->setOffset(0, 8);
        setGraphicsEffect(shadow_);
        restyle();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QPushButton::changeEvent(event);
        // Later, not now: a theme change arrives while the application re-polishes every widget.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
            QMetaObject::invokeMethod(this, [this] { restyle(); }, Qt::QueuedConnection);
    }

private:
    void restyle()
    {
        const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
        shadow_->setColor(isEnabled() ? withAlpha(primary, 0.4) : QColor(Qt::transparent));
        // A pill: the radius stays under half the height, or the style draws square corners.
        const QString sheet = u"QPushButton { border-radius: 27px; font-size: 18px; font-weight: 700; }"_s;
        if (styleSheet() != sheet)
            setStyleSheet(sheet);
    }

    QGraphicsDropShadowEffect* shadow_;
};

} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, QString defaultHomeserverUrl, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    controller_ = std::make_unique<ForgotPasswordController>(providers_.read(passwordResetStateProvider),
        providers_.read(matrixServiceProvider));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    topBar_ = new AccountTopBar(QString(), this);
    topBar_->layout()->setContentsMargins(16, 8, 16, 8);
    connect(topBar_, &AccountTopBar::backRequested, this, &ForgotPasswordScreen::goBack);
    language_ = new GlyphButton(glyph::language, QString(), topBar_);
    language_->setColor(AppColors::textSecondary(WidgetTheme::of(this)));
    connect(language_, &QAbstractButton::clicked, this, &ForgotPasswordScreen::showLanguagePicker);
    topBar_->addAction(language_);
    outer->addWidget(topBar_);

    auto* page = new CenteredColumn(480, 24, this);
    outer->addWidget(page, 1);
    QVBoxLayout* column = page->column();
    column->addWidget(new IconTile(glyph::lockReset, 64, 32, 16, this));
    column->addSpacing(24);
    heading_ = new ThemedLabel(QString(), 700, 24, ThemedLabel::Role::text, this);
    heading_->setWordWrap(true);
    column->addWidget(heading_);
    column->addSpacing(8);
    description_ = new ThemedLabel(QString(), 400, 14, ThemedLabel::Role::muted, this);
    description_->setWordWrap(true);
    column->addWidget(description_);
    column->addSpacing(24);
    homeserver_ = new FormField(QString(), QString(), glyph::dns, this);
    homeserver_->setText(defaultHomeserverUrl);
    column->addWidget(homeserver_);
    column->addSpacing(12);
    email_ = new FormField(QString(), QString(), glyph::mail, this);
    email_->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(email_, &FormField::submitted, this, &ForgotPasswordScreen::sendResetLink);
    column->addWidget(email_);
    column->addSpacing(16);
    message_ = new ThemedLabel(QString(), 400, 14, ThemedLabel::Role::muted, this);
    message_->setObjectName(u"password-reset-message"_s);
    message_->setWordWrap(true);
    column->addWidget(message_);
    column->addStretch(1);
    column->addSpacing(24);
    send_ = new SendButton(this);
    connect(send_, &QPushButton::clicked, this, &ForgotPasswordScreen::sendResetLink);
    column->addWidget(send_);

    connect(controller_.get(), &platform::state::StateHolderBase::changed, this, &ForgotPasswordScreen::refresh);
    providers_.listen(localeProvider, this, [this] { applyTexts(); });
    applyTexts();
}

ForgotPasswordScreen::~ForgotPasswordScreen() = default;

QLabel* ForgotPasswordScreen::messageLabel() const
{
    return message_;
}

void ForgotPasswordScreen::applyTexts()
{
    const ForgotPasswordTexts t = ForgotPasswordTexts::of(providers_.read(l10nProvider));
    topBar_->setTitle(t.title);
    heading_->setText(t.heading);
    description_->setText(t.description);
    homeserver_->setLabel(t.homeserverLabel);
    email_->setHint(t.inputHint);
    send_->setText(t.sendButton);
    // An open picker follows the language too.
    if (sheet_) {
        const QString code = providers_.read(localeProvider).value();
        sheet_->setCurrentCode(code);
    }
    refresh();
}

void ForgotPasswordScreen::refresh()
{
    const ForgotPasswordViewState& state = controller_->value();
    send_->setEnabled(!state.sending);
    message_->setVisible(state.message.has_value());
    if (state.message)
        message_->setText(ForgotPasswordTexts::message(*state.message, providers_.read(l10nProvider)));
}

void ForgotPasswordScreen::sendResetLink()
{
    runSend(controller_.get(), router_, email_->text(), homeserver_->text());
}

void ForgotPasswordScreen::showLanguagePicker()
{
    if (sheet_)
        return;
    sheet_ = new LanguageSheet(LanguageSheet::nativeLanguages(), providers_.read(localeProvider).value(),
        [this](const QString& code) { providers_.read(localeProvider).setLocale(code); }, this);
    sheet_->show();
    sheet_->raise();
}

void ForgotPasswordScreen::goBack()
{
    if (router_)
        platform::router::popOrGo(*router_, u"/login"_s);
}

} // namespace zv
