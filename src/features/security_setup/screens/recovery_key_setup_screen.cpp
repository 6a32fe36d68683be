#include "features/security_setup/screens/recovery_key_setup_screen.h"

#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_colors.h"
#include "features/security_setup/logic/account_questions.h"
#include "features/security_setup/logic/recovery_key_setup_failure.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/router/router.h"
#include "platform/router/router_back.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QWidget* tipLine(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new IconTile(glyph::checkCircle, 18, 16, 9, row, std::nullopt, 0.0), 0, Qt::AlignTop);
    layout->addWidget(plainLabel(text, 400, 13, row), 1);
    return row;
}

// The question before keys that may exist are replaced. `typed` receives the password of "Vẫn tạo khóa mới".
SecurityDialog* replaceExistingKeysDialog(bool sso, std::shared_ptr<QString> typed, QWidget* parent)
{
    auto* dialog = new SecurityDialog(u"Tài khoản đã có khóa bảo mật"_s, security_glyph::warning, false, parent);
    dialog->setObjectName(u"replace-existing-keys"_s);
    dialog->addText(u"Tài khoản này đã có khóa phục hồi trên máy chủ.\n\nNếu bạn tạo khóa MỚI, toàn bộ khóa cũ (SSSS, "
                    u"Cross-Signing và bản sao lưu trực tuyến cũ) sẽ được đặt lại. Khóa cũ sẽ mất hiệu lực và bạn sẽ "
                    u"KHÔNG đọc lại được tin nhắn mã hóa cũ — kể cả khi tìm lại khóa cũ sau này.\n\nNếu bạn vẫn còn "
                    u"khóa cũ hoặc thiết bị cũ đang đăng nhập, hãy chọn \"Nhập khóa cũ\"."_s);
    SecretField* password = nullptr;
    if (!sso) {
        password = new SecretField(u"Mật khẩu đăng nhập tài khoản"_s, QString(), glyph::lock, dialog);
        password->setObjectName(u"replace-password"_s);
        password->setFixedWidth(SecurityDialog::kTextWidth);
        dialog->body()->addWidget(password);
        QLabel* note = plainLabel(u"Bắt buộc để máy chủ Matrix xác thực đặt lại khóa bảo mật"_s, 400, 12, dialog);
        note->setMaximumHeight(note->fontMetrics().lineSpacing() * 2 + 2);
        note->setFixedWidth(SecurityDialog::kTextWidth);
        dialog->body()->addWidget(note);
    }
    dialog->addButton(u"Nhập khóa cũ"_s, 0, SecurityButtonKind::text);
    auto* force = new SecurityButton(u"Vẫn tạo khóa mới"_s, SecurityButtonKind::danger, std::nullopt, dialog);
    force->setObjectName(u"replace-confirm"_s);
    dialog->buttonRow()->addWidget(force);
    const auto submit = [dialog, password, typed] {
        if (password && password->text().trimmed().isEmpty()) {
            password->setError(u"Vui lòng nhập mật khẩu đăng nhập tài khoản để xác nhận tạo khóa mới"_s);
            return;
        }
        *typed = password ? password->text() : QString();
        dialog->answer(1);
    };
    QObject::connect(force, &QPushButton::clicked, dialog, submit);
    if (password)
        QObject::connect(password, &SecretField::submitted, dialog, submit);
    return dialog;
}

// The account password before a new attempt, pre-filled with the last one. `typed` receives what was confirmed.
SecurityDialog* accountPasswordDialog(const QString& initial, std::shared_ptr<QString> typed, QWidget* parent)
{
    auto* dialog = new SecurityDialog(u"Xác nhận mật khẩu tài khoản"_s, glyph::lock, true, parent);
    dialog->setObjectName(u"account-password"_s);
    auto* password = new SecretField(u"Mật khẩu Matrix"_s, u"Nhập mật khẩu đăng nhập tài khoản..."_s, glyph::lock, dialog);
    password->setObjectName(u"account-password-field"_s);
    password->setText(initial);
    password->setFixedWidth(SecurityDialog::kTextWidth);
    dialog->body()->addWidget(password);
    dialog->addButton(u"Hủy"_s, 0, SecurityButtonKind::text);
    auto* confirm = new SecurityButton(u"Xác nhận & Tạo khóa"_s, SecurityButtonKind::primary, std::nullopt, dialog);
    confirm->setObjectName(u"account-password-confirm"_s);
    dialog->buttonRow()->addWidget(confirm);
    const auto submit = [dialog, password, typed] {
        if (password->text().trimmed().isEmpty()) {
            password->setError(u"Vui lòng nhập mật khẩu đăng nhập tài khoản"_s);
            return;
        }
        *typed = password->text();
        dialog->answer(1);
    };
    QObject::connect(confirm, &QPushButton::clicked, dialog, submit);
    QObject::connect(password, &SecretField::submitted, dialog, submit);
    QLineEdit* edit = password->field()->edit();
    QMetaObject::invokeMethod(edit, [edit] { edit->setFocus(); }, Qt::QueuedConnection);
    return dialog;
}

SecurityDialog* unsavedKeyDialog(QWidget* parent)
{
    auto* dialog = new SecurityDialog(u"Chưa lưu khóa phục hồi"_s, security_glyph::warning, true, parent);
    dialog->setObjectName(u"unsaved-key"_s);
    dialog->addText(u"Khóa phục hồi mới đã được tạo trên máy chủ nhưng bạn chưa đánh dấu đã lưu.\n\nHãy sao chép và "
                    u"cất giữ khóa này ở nơi an toàn trước khi rời màn hình để không bị mất quyền khôi phục tin nhắn "
                    u"về sau."_s);
    dialog->addButton(u"Vẫn thoát"_s, 1, SecurityButtonKind::dangerText);
    dialog->addButton(u"Ở lại lưu khóa"_s, 0, SecurityButtonKind::primary);
    return dialog;
}

} // namespace

RecoveryKeySetupScreen::RecoveryKeySetupScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    setObjectName(u"RecoveryKeySetupScreen"_s);
    topBar_ = new AccountTopBar(u"Khóa phục hồi"_s, this);
    connect(topBar_, &AccountTopBar::backRequested, this, &RecoveryKeySetupScreen::handleBackNavigation);
    CenteredColumn* page = addAccountPage(this, topBar_, 560);
    QVBoxLayout* column = page->column();
    column->setSpacing(16);

    column->addWidget(new TintedBox(TintedBox::Tone::error, security_glyph::warning, u"Quan trọng!"_s,
        u"Lưu khóa này ở nơi an toàn. Đây là cách duy nhất để khôi phục tin nhắn mã hóa nếu bạn mất thiết bị."_s, this));
    column->addWidget(new ThemedLabel(u"Khóa phục hồi của bạn"_s, 700, 18, ThemedLabel::Role::text, this));

    panel_ = new QStackedWidget(this);
    panel_->setObjectName(u"recovery-key-panel"_s);
    panel_->setStyleSheet(u"QStackedWidget#recovery-key-panel { border: 1px solid palette(mid); border-radius: 12px; }"_s);
    keyLabel_ = recoveryKeyLabel(panel_);
    keyLabel_->setObjectName(u"recovery-key-text"_s);
    keyLabel_->setContentsMargins(16, 18, 16, 18);
    panel_->addWidget(keyLabel_);

    generatingView_ = new QWidget(panel_);
    auto* generatingRow = new QHBoxLayout(generatingView_);
    generatingRow->setContentsMargins(16, 22, 16, 22);
    generatingRow->addStretch(1);
    generatingRow->addWidget(new BusySpinner(18, generatingView_));
    generatingRow->addWidget(new ThemedLabel(u"Đang tạo khóa..."_s, 500, 14, ThemedLabel::Role::muted, generatingView_));
    generatingRow->addStretch(1);
    panel_->addWidget(generatingView_);

    failureView_ = new QWidget(panel_);
    auto* failure = new QVBoxLayout(failureView_);
    failure->setContentsMargins(16, 16, 16, 16);
    failure->setSpacing(8);
    auto* failed = new ThemedLabel(u"Chưa tạo được khóa phục hồi"_s, 700, 15, ThemedLabel::Role::error, failureView_);
    failed->setAlignment(Qt::AlignCenter);
    failure->addWidget(failed);
    failureHint_ = new ThemedLabel(QString(), 400, 13, ThemedLabel::Role::muted, failureView_);
    failureHint_->setTextFormat(Qt::PlainText);
    failureHint_->setWordWrap(true);
    failureHint_->setAlignment(Qt::AlignCenter);
    failure->addWidget(failureHint_);
    auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    failureButtons_ = buttons;
    buttons->addStretch(1);
    retry_ = new SecurityButton(u"Thử lại"_s, SecurityButtonKind::outlined, glyph::refresh, failureView_);
    connect(retry_, &QPushButton::clicked, this, [this] { retryGeneration(); });
    buttons->addWidget(retry_);
    passwordRetry_ = new SecurityButton(u"Nhập mật khẩu & Thử lại"_s, SecurityButtonKind::outlined, glyph::lock,
        failureView_);
    connect(passwordRetry_, &QPushButton::clicked, this, [this] { promptPasswordAndRetryReset(); });
    buttons->addWidget(passwordRetry_);
    buttons->addStretch(1);
    failure->addLayout(buttons);
    panel_->addWidget(failureView_);
    column->addWidget(panel_);

    copy_ = new SecurityButton(u"Sao chép khóa"_s, SecurityButtonKind::outlined, security_glyph::contentCopy, this);
    connect(copy_, &QPushButton::clicked, this, &RecoveryKeySetupScreen::copyToClipboard);
    column->addWidget(copy_);

    saved_ = new QCheckBox(u"Tôi đã lưu khóa này ở nơi an toàn"_s, this);
    saved_->setFont(WidgetTheme::font(500, 14));
    saved_->setCursor(Qt::PointingHandCursor);
    connect(saved_, &QCheckBox::toggled, this, [this](bool checked) {
        confirmedSaved_ = checked;
        refresh();
    });
    column->addWidget(saved_);

    auto* tips = new TintedBox(TintedBox::Tone::info, security_glyph::tipsAndUpdates, u"Gợi ý lưu khóa"_s, QString(), this);
    for (const QString& tip : {u"Viết ra giấy và cất ở nơi an toàn"_s, u"Lưu vào trình quản lý mật khẩu"_s,
             u"Đừng chụp ảnh màn hình"_s})
        tips->content()->addWidget(tipLine(tip, tips));
    column->addWidget(tips);

    continue_ = new SecurityButton(u"Tiếp tục"_s, SecurityButtonKind::primary, std::nullopt, this);
    continue_->setObjectName(u"recovery-key-continue"_s);
    connect(continue_, &QPushButton::clicked, this, [this] { confirmAndSave(); });
    auto* continueLayout = new QHBoxLayout(continue_);
    continueLayout->setContentsMargins(0, 0, 0, 0);
    savingSpinner_ = new BusySpinner(20, Qt::white, continue_);
    continueLayout->addWidget(savingSpinner_, 0, Qt::AlignCenter);
    savingSpinner_->hide();
    column->addWidget(continue_);
    column->addStretch(1);

    refresh();
    QPointer<RecoveryKeySetupScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->guardThenGenerate();
    }, Qt::QueuedConnection);
}

RecoveryKeySetupScreen::~RecoveryKeySetupScreen() = default;

E2EENotifier& RecoveryKeySetupScreen::notifier() const
{
    return providers_.read(e2eeProvider);
}

void RecoveryKeySetupScreen::refresh()
{
    if (recoveryKey_) {
        keyLabel_->setText(*recoveryKey_);
        panel_->setCurrentWidget(keyLabel_);
    } else if (generating_) {
        panel_->setCurrentWidget(generatingView_);
    } else {
        panel_->setCurrentWidget(failureView_);
    }
    failureHint_->setText(failureHintText_.value_or(QString()));
    failureHint_->setVisible(failureHintText_.has_value());
    passwordRetry_->setVisible(replaceMode_ || offerPasswordRetry_);
    copy_->setEnabled(recoveryKey_.has_value());
    continue_->setEnabled(confirmedSaved_ && !saving_);
    continue_->setText(saving_ ? QString() : u"Tiếp tục"_s);
    savingSpinner_->setVisible(saving_);
}

QCoro::Task<std::optional<int>> RecoveryKeySetupScreen::ask(SecurityDialog* dialog)
{
    if (dialogOpened_)
        dialogOpened_(dialog);
    auto asking = SecurityDialog::ask(dialog);
    co_return co_await std::move(asking);
}

QCoro::Task<void> RecoveryKeySetupScreen::guardThenGenerate()
{
    QPointer<RecoveryKeySetupScreen> self(this);
    auto asking = accountMayHaveExistingKeys(providers_);
    const bool mayHaveKeys = co_await std::move(asking);
    if (!self)
        co_return;
    if (mayHaveKeys) {
        auto offering = self->offerResetOrRestore();
        co_await std::move(offering);
    } else {
        auto generating = self->generateRecoveryKey();
        co_await std::move(generating);
    }
}

QCoro::Task<void> RecoveryKeySetupScreen::offerResetOrRestore()
{
    QPointer<RecoveryKeySetupScreen> self(this);
    auto checking = signedInThroughSingleSignOn(providers_);
    const bool sso = co_await std::move(checking);
    if (!self)
        co_return;
    auto typed = std::make_shared<QString>();
    auto asking = self->ask(replaceExistingKeysDialog(sso, typed, self->window()));
    const std::optional<int> answer = co_await std::move(asking);
    if (!self)
        co_return;
    if (answer != 1) {
        if (self->router_)
            self->router_->go(u"/recovery-key-restore"_s);
        co_return;
    }
    self->replaceMode_ = true;
    self->existingKeysDetected_ = false;
    self->accountPassword_ = typed->trimmed();
    auto generating = self->generateRecoveryKey();
    co_await std::move(generating);
}

QCoro::Task<void> RecoveryKeySetupScreen::generateRecoveryKey()
{
    QPointer<RecoveryKeySetupScreen> self(this);
    generating_ = true;
    failureHintText_.reset();
    refresh();
    std::optional<QString> password = accountPassword_;
    if (password && password->isEmpty())
        password.reset();
    QPointer<E2EENotifier> holder(&notifier());
    // The session the key is made for; "Tiếp tục" later stores it only for that same session.
    const SessionOwnerCheck owner = SessionOwnerCheck::capture(providers_.read(matrixServiceProvider));
    try {
        std::optional<QString> key;
        if (replaceMode_) {
            auto running = holder->setupCrossSigning(password);
            key = co_await std::move(running);
        } else {
            auto running = holder->setupSecretStorageAndBackup(password);
            key = co_await std::move(running);
        }
        if (!self)
            co_return;
        if (key) {
            self->recoveryKey_ = key;
            self->keyOwner_ = owner;
            self->generating_ = false;
            self->offerPasswordRetry_ = false;
            self->refresh();
            co_return;
        }
        QString error;
        if (holder)
            error = holder->value().error.value_or(QString());
        const RecoveryKeySetupFailure failure = classifyRecoveryKeySetupFailure(error, self->replaceMode_);
        self->generating_ = false;
        self->failureHintText_ = failure.hint;
        self->offerPasswordRetry_ = failure.offerPasswordRetry;
        if (failure.existingKeys && !self->replaceMode_)
            self->existingKeysDetected_ = true;
        self->refresh();
        showSecuritySnack(self, failure.message, AccountColors::error(WidgetTheme::of(self)));
    } catch (...) {
        const QString text = MatrixAuthNotifier::failureText(std::current_exception());
        qDebug().noquote() << u"Recovery key generation threw: "_s + text;
        if (self) {
            self->generating_ = false;
            self->refresh();
            showSecuritySnack(self, u"Lỗi tạo khóa bảo mật: "_s + text, AccountColors::error(WidgetTheme::of(self)));
        }
    }
}

QCoro::Task<void> RecoveryKeySetupScreen::retryGeneration()
{
    if (existingKeysDetected_ && !replaceMode_) {
        auto offering = offerResetOrRestore();
        co_await std::move(offering);
        co_return;
    }
    auto generating = generateRecoveryKey();
    co_await std::move(generating);
}

QCoro::Task<void> RecoveryKeySetupScreen::promptPasswordAndRetryReset()
{
    QPointer<RecoveryKeySetupScreen> self(this);
    if (existingKeysDetected_ && !replaceMode_) {
        auto offering = offerResetOrRestore();
        co_await std::move(offering);
        co_return;
    }
    auto typed = std::make_shared<QString>();
    auto asking = ask(accountPasswordDialog(accountPassword_.value_or(QString()), typed, window()));
    const std::optional<int> answer = co_await std::move(asking);
    if (!self || answer != 1)
        co_return;
    self->accountPassword_ = typed->trimmed();
    auto generating = self->generateRecoveryKey();
    co_await std::move(generating);
}

QCoro::Task<void> RecoveryKeySetupScreen::confirmAndSave()
{
    if (!recoveryKey_ || !confirmedSaved_ || saving_)
        co_return;
    QPointer<RecoveryKeySetupScreen> self(this);
    saving_ = true;
    refresh();
    const QString key = *recoveryKey_;
    QPointer<E2EENotifier> holder(&notifier());
    try {
        // The key belongs to the account it was made for: after a sign-out or an account switch nothing is
        // stored for whoever is signed in now.
        if (!keyOwner_.stillCurrent())
            throw std::runtime_error("Session changed");
        auto storing = holder->storeRecoveryKey(key);
        co_await std::move(storing);
        if (!self)
            co_return;
        if (!self->keyOwner_.stillCurrent())
            throw std::runtime_error("Session changed");
        if (holder)
            holder->completeSetup();
        if (self->router_)
            self->router_->go(u"/"_s);
    } catch (...) {
        if (self)
            showSecuritySnack(self, u"Lỗi: "_s + MatrixAuthNotifier::failureText(std::current_exception()),
                AccountColors::error(WidgetTheme::of(self)));
    }
    if (self) {
        self->saving_ = false;
        self->refresh();
    }
}

void RecoveryKeySetupScreen::copyToClipboard()
{
    if (!recoveryKey_)
        return;
    QApplication::clipboard()->setText(*recoveryKey_);
    showSecuritySnack(this, u"Đã sao chép khóa phục hồi"_s, AccountColors::success(WidgetTheme::of(this)), 4000);
}

void RecoveryKeySetupScreen::handleBackNavigation()
{
    if (!recoveryKey_ || confirmedSaved_) {
        leave();
        return;
    }
    askBeforeLeaving();
}

QCoro::Task<void> RecoveryKeySetupScreen::askBeforeLeaving()
{
    QPointer<RecoveryKeySetupScreen> self(this);
    auto asking = ask(unsavedKeyDialog(window()));
    const std::optional<int> answer = co_await std::move(asking);
    if (self && answer == 1)
        self->leave();
}

void RecoveryKeySetupScreen::leave()
{
    if (router_)
        platform::router::popOrGo(*router_, u"/"_s);
}

void RecoveryKeySetupScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The two retry buttons go one under the other when they no longer fit side by side.
    const int needed = retry_->sizeHint().width() + passwordRetry_->sizeHint().width() + 64;
    failureButtons_->setDirection(width() < needed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void RecoveryKeySetupScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // The back key asks first while an unconfirmed key is shown.
        handleBackNavigation();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv
