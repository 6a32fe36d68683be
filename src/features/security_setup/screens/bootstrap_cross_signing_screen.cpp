#include "features/security_setup/screens/bootstrap_cross_signing_screen.h"

#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_colors.h"
#include "features/security_setup/logic/account_questions.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/router/router.h"
#include "platform/router/router_back.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

SecurityDialog* existingKeysDialog(QWidget* parent)
{
    auto* dialog = new SecurityDialog(u"Tài khoản đã có khóa bảo mật"_s, security_glyph::warning, false, parent);
    dialog->setObjectName(u"bootstrap-existing-keys"_s);
    dialog->addText(u"Tiếp tục sẽ đặt lại toàn bộ khóa cũ (SSSS, Cross-Signing và bản sao lưu trực tuyến). Khóa cũ mất "
                    u"hiệu lực và bạn sẽ KHÔNG đọc lại được tin nhắn mã hóa cũ.\n\nNếu bạn còn khóa cũ hoặc thiết bị cũ "
                    u"đang đăng nhập, hãy chọn \"Nhập khóa cũ\"."_s);
    dialog->addButton(u"Nhập khóa cũ"_s, 0, SecurityButtonKind::text);
    dialog->addButton(u"Vẫn đặt lại khóa"_s, 1, SecurityButtonKind::danger);
    return dialog;
}

QLabel* note(const QString& text, QWidget* parent)
{
    return new ThemedLabel(text, 400, 12, ThemedLabel::Role::muted, parent);
}

} // namespace

BootstrapCrossSigningScreen::BootstrapCrossSigningScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    setObjectName(u"BootstrapCrossSigningScreen"_s);
    topBar_ = new AccountTopBar(u"Secure Account Setup"_s, this);
    topBar_->backButton()->hide();
    auto* close = new GlyphButton(glyph::close, u"Close"_s, topBar_);
    connect(close, &QAbstractButton::clicked, this, &BootstrapCrossSigningScreen::leave);
    topBar_->addAction(close);
    CenteredColumn* page = addAccountPage(this, topBar_, 560);
    body_ = new QStackedWidget(page);
    checking_ = new QWidget(body_);
    auto* checking = new QVBoxLayout(checking_);
    checking->addSpacing(120);
    checking->addWidget(new BusySpinner(32, checking_), 0, Qt::AlignHCenter);
    checking->addStretch(1);
    body_->addWidget(checking_);
    sso_ = buildSsoNotice();
    body_->addWidget(sso_);
    secured_ = buildSecured();
    body_->addWidget(secured_);
    page->column()->addWidget(body_);
    page->column()->addStretch(1);

    connect(&notifier(), &platform::state::StateHolderBase::changed, this, &BootstrapCrossSigningScreen::refresh);
    refresh();
    detectLoginMethod();
    // What the state holder knows may be another session's verdict or a skipped set-up: read the account now.
    QPointer<BootstrapCrossSigningScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->notifier().checkSetupStatus();
    }, Qt::QueuedConnection);
}

BootstrapCrossSigningScreen::~BootstrapCrossSigningScreen() = default;

E2EENotifier& BootstrapCrossSigningScreen::notifier() const
{
    return providers_.read(e2eeProvider);
}

QWidget* BootstrapCrossSigningScreen::currentBody() const
{
    if (body_->currentWidget() == secured_)
        return below_->currentWidget();
    return body_->currentWidget();
}

QWidget* BootstrapCrossSigningScreen::buildSsoNotice()
{
    auto* view = new QWidget(body_);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(14);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new IconTile(security_glyph::adminPanel, 80, 44, 40, view), 0, Qt::AlignHCenter);
    auto* heading = new ThemedLabel(u"Thiết lập bảo mật qua QVR Account"_s, 700, 20, ThemedLabel::Role::text, view);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* text = new ThemedLabel(u"Tài khoản của bạn đăng nhập bằng QVR Account (SSO) nên không có mật khẩu Matrix riêng "
                                 u"để xác thực Cross-Signing trong ứng dụng. Vui lòng liên hệ Quản trị hệ thống để hoàn "
                                 u"tất thiết lập bảo mật tài khoản."_s,
        400, 14, ThemedLabel::Role::muted, view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* understood = new SecurityButton(u"Đã hiểu"_s, SecurityButtonKind::outlined, std::nullopt, view);
    connect(understood, &QPushButton::clicked, this, &BootstrapCrossSigningScreen::leave);
    layout->addWidget(understood);
    return view;
}

QWidget* BootstrapCrossSigningScreen::buildSecured()
{
    auto* view = new QWidget(body_);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(14);
    layout->addWidget(new IconTile(security_glyph::security, 80, 44, 40, view), 0, Qt::AlignHCenter);
    heading_ = new ThemedLabel(QString(), 700, 22, ThemedLabel::Role::text, view);
    heading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading_);
    description_ = new ThemedLabel(QString(), 400, 14, ThemedLabel::Role::muted, view);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    layout->addWidget(description_);
    error_ = new MessageCard(glyph::errorOutline, QString(), MessageCard::Tone::error, view);
    layout->addWidget(error_);

    below_ = new QStackedWidget(view);
    progress_ = new QWidget(below_);
    auto* progress = new QVBoxLayout(progress_);
    progress->addSpacing(24);
    progress->addWidget(new BusySpinner(32, progress_), 0, Qt::AlignHCenter);
    progress->addStretch(1);
    below_->addWidget(progress_);

    form_ = new QWidget(below_);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addWidget(new ThemedLabel(u"Matrix Account Password (Required)"_s, 600, 14, ThemedLabel::Role::error, form_));
    password_ = new SecretField(QString(), u"Enter your Matrix password"_s, glyph::lock, form_);
    password_->setObjectName(u"bootstrap-password"_s);
    connect(password_, &SecretField::submitted, this, [this] { startSetup(); });
    form->addWidget(password_);
    form->addWidget(note(u"Your password is required to verify this security setup with the server."_s, form_));
    form->addSpacing(12);
    form->addWidget(new ThemedLabel(u"Security Passphrase (Optional)"_s, 600, 14, ThemedLabel::Role::text, form_));
    passphrase_ = new SecretField(QString(), u"Enter a strong passphrase"_s, glyph::password, form_);
    passphrase_->setObjectName(u"bootstrap-passphrase"_s);
    form->addWidget(passphrase_);
    auto* anchor = note(u"This passphrase will anchor your security. If you lose it, you may lose access to your "
                        u"encrypted messages."_s,
        form_);
    anchor->setWordWrap(true);
    form->addWidget(anchor);
    form->addSpacing(12);
    setup_ = new SecurityButton(u"Setup Security"_s, SecurityButtonKind::primary, std::nullopt, form_);
    connect(setup_, &QPushButton::clicked, this, [this] { startSetup(); });
    form->addWidget(setup_);
    form->addStretch(1);
    below_->addWidget(form_);

    keyPanel_ = new QWidget(below_);
    auto* panel = new QVBoxLayout(keyPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    auto* box = new TintedBox(TintedBox::Tone::info, glyph::vpnKey, u"Your Recovery Key"_s, QString(), keyPanel_);
    auto* keyRow = new QHBoxLayout();
    key_ = recoveryKeyLabel(box);
    key_->setObjectName(u"bootstrap-recovery-key"_s);
    keyRow->addWidget(key_, 1);
    auto* copy = new GlyphButton(security_glyph::contentCopy, u"Copy Key"_s, box);
    connect(copy, &QAbstractButton::clicked, this, &BootstrapCrossSigningScreen::copyRecoveryKey);
    keyRow->addWidget(copy);
    box->content()->addLayout(keyRow);
    panel->addWidget(box);
    saved_ = new QCheckBox(u"I have saved this recovery key securely."_s, keyPanel_);
    saved_->setFont(WidgetTheme::font(500, 14));
    connect(saved_, &QCheckBox::toggled, this, &BootstrapCrossSigningScreen::refresh);
    panel->addWidget(saved_);
    done_ = new SecurityButton(u"Done"_s, SecurityButtonKind::primary, std::nullopt, keyPanel_);
    connect(done_, &QPushButton::clicked, this, &BootstrapCrossSigningScreen::leave);
    panel->addWidget(done_);
    panel->addStretch(1);
    below_->addWidget(keyPanel_);

    nothing_ = new QWidget(below_);
    below_->addWidget(nothing_);
    layout->addWidget(below_);
    return view;
}

void BootstrapCrossSigningScreen::refresh()
{
    if (checkingSignIn_) {
        body_->setCurrentWidget(checking_);
        return;
    }
    if (singleSignOn_) {
        body_->setCurrentWidget(sso_);
        return;
    }
    body_->setCurrentWidget(secured_);
    const E2EEState& state = notifier().value();
    const bool secured = state.setupState == E2EESetupState::complete || state.hasCrossSigningKeys;
    heading_->setText(secured ? u"Account Secured!"_s : u"Set up Cross-Signing"_s);
    description_->setText(secured
            ? u"Your account is now secured with cross-signing. You can verify other devices and users."_s
            : u"Cross-signing allows you to verify your own devices and verify other users for end-to-end security. "
              u"We will set up a secure key storage for you."_s);
    error_->setVisible(state.error.has_value());
    error_->setText(state.error.value_or(QString()));
    if (state.isLoading)
        below_->setCurrentWidget(progress_);
    else if (!secured && !state.recoveryKey)
        below_->setCurrentWidget(form_);
    else if (state.recoveryKey)
        below_->setCurrentWidget(keyPanel_);
    else
        below_->setCurrentWidget(nothing_);
    key_->setText(state.recoveryKey.value_or(QString()));
    done_->setEnabled(saved_->isChecked());
}

QCoro::Task<void> BootstrapCrossSigningScreen::detectLoginMethod()
{
    QPointer<BootstrapCrossSigningScreen> self(this);
    auto asking = signedInThroughSingleSignOn(providers_);
    const bool sso = co_await std::move(asking);
    if (!self)
        co_return;
    self->singleSignOn_ = sso;
    self->checkingSignIn_ = false;
    self->refresh();
}

QCoro::Task<void> BootstrapCrossSigningScreen::startSetup()
{
    const QString password = password_->text().trimmed();
    if (password.isEmpty()) {
        showSecuritySnack(this, u"Please enter your Matrix password for verification"_s);
        co_return;
    }
    QPointer<BootstrapCrossSigningScreen> self(this);
    auto guarding = accountMayHaveExistingKeys(providers_);
    const bool mayHaveKeys = co_await std::move(guarding);
    if (!self)
        co_return;
    if (mayHaveKeys) {
        SecurityDialog* dialog = existingKeysDialog(self->window());
        if (self->dialogOpened_)
            self->dialogOpened_(dialog);
        auto asking = SecurityDialog::ask(dialog);
        const std::optional<int> answer = co_await std::move(asking);
        if (!self)
            co_return;
        if (answer != 1) {
            if (self->router_)
                self->router_->go(u"/recovery-key-restore"_s);
            co_return;
        }
    }
    const QString passphrase = self->passphrase_->text().trimmed();
    std::optional<QString> chosenPassphrase;
    if (!passphrase.isEmpty())
        chosenPassphrase = passphrase;
    auto running = self->notifier().setupCrossSigning(password, chosenPassphrase);
    co_await std::move(running);
}

void BootstrapCrossSigningScreen::copyRecoveryKey()
{
    const std::optional<QString> key = notifier().value().recoveryKey;
    if (!key)
        return;
    QApplication::clipboard()->setText(*key);
    showSecuritySnack(this, u"Recovery key copied to clipboard"_s, AccountColors::success(WidgetTheme::of(this)));
}

void BootstrapCrossSigningScreen::leave()
{
    if (router_)
        platform::router::popOrGo(*router_, u"/"_s);
}

} // namespace zv
