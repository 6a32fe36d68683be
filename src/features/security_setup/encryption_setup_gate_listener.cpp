#include "features/security_setup/encryption_setup_gate_listener.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/services/app_log_service.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/async/timeout.h"
#include "core/matrix/providers/session_client_facts.h"
#include "shared/widgets/first_frame.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTag = u"E2EE-GATE"_s;

void logInfo(const QString& message)
{
    AppLogService::info(message, kTag);
}

void logWarn(const QString& message)
{
    AppLogService::warn(message, {.tag = kTag});
}

QString stateText(MatrixServiceState state)
{
    return toString(state);
}

// The first-key dialog: 1 "Tạo khóa bảo mật", 0 "Để sau".
SecurityDialog* setupNewDialog(QWidget* parent)
{
    auto* dialog = new SecurityDialog(u"Thiết lập bảo mật lần đầu"_s, glyph::shield, false, parent);
    dialog->setObjectName(u"encryption-gate-setup"_s);
    dialog->addText(u"Chào mừng bạn! Tài khoản mới của bạn chưa có khóa sao lưu tin nhắn mã hóa đầu cuối (E2EE). "
                    u"Hãy tạo khóa ngay để bảo vệ lịch sử trò chuyện."_s);
    dialog->addBox(new TintedBox(TintedBox::Tone::info, glyph::vpnKey, QString(),
        u"Hệ thống sẽ cấp một Khóa phục hồi 48 ký tự duy nhất. Lưu lại khóa này giúp bạn đọc được toàn bộ tin nhắn "
        u"khi đổi điện thoại hoặc đăng nhập thêm trên máy tính."_s,
        dialog));
    dialog->addButton(u"Để sau"_s, 0, SecurityButtonKind::text);
    dialog->addButton(u"Tạo khóa bảo mật"_s, 1, SecurityButtonKind::primary, glyph::vpnKey);
    return dialog;
}

// The restore dialog: 1 "Khôi phục / Xác minh", 2 "Xác minh thiết bị khác", 3 the new-key link, 0 "Để sau".
SecurityDialog* restoreExistingDialog(QWidget* parent)
{
    auto* dialog = new SecurityDialog(u"Khôi phục tin nhắn mã hoá"_s, security_glyph::enhancedEncryption, false,
        parent);
    dialog->setObjectName(u"encryption-gate-restore"_s);
    dialog->addText(u"Tài khoản của bạn đã có khoá bảo mật trên máy chủ. Nhập khoá phục hồi để đọc lại tin nhắn cũ và "
                    u"xác minh với thiết bị khác."_s);
    dialog->addBox(new TintedBox(TintedBox::Tone::warning, security_glyph::warning, QString(),
        u"Bỏ qua thì tin nhắn cũ sẽ hiện \"không giải mã được\"."_s, dialog));
    auto* reset = new SecurityButton(u"Quên khóa & mất thiết bị cũ? Tạo khóa bảo mật mới"_s,
        SecurityButtonKind::dangerText, security_glyph::restartAlt, dialog);
    reset->setObjectName(u"encryption-gate-new-key"_s);
    QObject::connect(reset, &QPushButton::clicked, dialog, [dialog] { dialog->answer(3); });
    auto* row = new QHBoxLayout();
    row->addWidget(reset);
    row->addStretch(1);
    dialog->body()->addLayout(row);
    dialog->addButton(u"Để sau"_s, 0, SecurityButtonKind::text);
    dialog->addButton(u"Xác minh thiết bị khác"_s, 2, SecurityButtonKind::outlined, security_glyph::phonelinkLock);
    dialog->addButton(u"Khôi phục / Xác minh"_s, 1, SecurityButtonKind::primary, security_glyph::lockOpen);
    return dialog;
}

QCoro::Task<std::optional<int>> askDialog(SecurityDialog* dialog, const EncryptionGateActions& actions)
{
    if (actions.dialogOpened)
        actions.dialogOpened(dialog);
    auto asking = SecurityDialog::ask(dialog);
    co_return co_await std::move(asking);
}

} // namespace

QCoro::Task<EncryptionGateOutcome> runPostLoginEncryptionGate(QPointer<QWidget> context, EncryptionGateActions actions)
{
    std::optional<EncryptionGateRequirement> requirement;
    try {
        auto checking = platform::async::withTimeout(actions.requirement(), actions.requirementLimit);
        requirement = co_await std::move(checking);
    } catch (...) {
        logWarn(u"Cổng mã hoá: không kiểm tra được trạng thái ("_s
            + MatrixAuthNotifier::failureText(std::current_exception()) + u")"_s);
        co_return EncryptionGateOutcome::undetermined;
    }
    logInfo(u"Cổng mã hoá: requirement = "_s + toString(*requirement));
    if (!context || !context->isVisible()) {
        logWarn(u"Cổng mã hoá: context đã bị gỡ, không hiển thị được hộp thoại"_s);
        co_return EncryptionGateOutcome::skipped;
    }
    if (*requirement == EncryptionGateRequirement::alreadyUnlocked)
        co_return EncryptionGateOutcome::skipped;

    QString location;
    if (*requirement == EncryptionGateRequirement::needsSetup) {
        auto asking = askDialog(setupNewDialog(context->window()), actions);
        const std::optional<int> answer = co_await std::move(asking);
        if (!context)
            co_return EncryptionGateOutcome::skipped;
        if (answer == 1)
            location = u"/recovery-key-setup"_s;
    } else {
        auto asking = askDialog(restoreExistingDialog(context->window()), actions);
        const std::optional<int> answer = co_await std::move(asking);
        if (!context)
            co_return EncryptionGateOutcome::skipped;
        if (answer == 3)
            location = u"/recovery-key-setup"_s;
        else if (answer == 2)
            location = u"/recovery-key-restore?tab=devices"_s;
        else if (answer == 1)
            location = u"/recovery-key-restore"_s;
    }
    if (location.isEmpty())
        co_return EncryptionGateOutcome::postponed;
    actions.push(location);
    co_return EncryptionGateOutcome::navigated;
}

EncryptionSetupGateListener::EncryptionSetupGateListener(QWidget* inside, MatrixSessionAccess& session,
    MatrixCryptoService& engine, std::function<void(const QString& location)> push, QWidget* parent)
    : QWidget(parent)
    , session_(&session)
    , engine_(engine)
    , push_(std::move(push))
{
    setObjectName(u"EncryptionSetupGateListener"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inside);
    requirement_ = [engine = &engine_]() -> QCoro::Task<EncryptionGateRequirement> {
        auto checking = engine->checkEncryptionGateRequirement();
        co_return co_await std::move(checking);
    };
    logInfo(u"Cổng mã hoá: đã gắn vào cây widget"_s);
    connect(&session, &MatrixSessionAccess::stateAssigned, this, &EncryptionSetupGateListener::onStateChanged);
    // The check and its dialog are no part of the first frame: the first check reads the state the session has
    // once that frame is out (at once when the listener is not shown), and the states assigned before wait for it.
    runAfterFirstFrame(this, this, [this] {
        framed_ = true;
        if (session_)
            onStateChanged(session_->state());
    });
}

EncryptionSetupGateListener::~EncryptionSetupGateListener() = default;

void EncryptionSetupGateListener::setRequirementCheck(std::function<QCoro::Task<EncryptionGateRequirement>()> requirement)
{
    requirement_ = std::move(requirement);
}

void EncryptionSetupGateListener::onStateChanged(MatrixServiceState state)
{
    if (!framed_)
        return;
    if (state == MatrixServiceState::loggedOut || state == MatrixServiceState::uninitialized) {
        gatedUserId_.reset();
        return;
    }
    if ((state != MatrixServiceState::loggedIn && state != MatrixServiceState::syncing) || running_)
        return;
    matrix::Client* client = session_ ? session_->currentClient() : nullptr;
    if (!client) {
        logWarn(u"Cổng mã hoá: bỏ qua vì client chưa sẵn sàng (state="_s + stateText(state) + u")"_s);
        return;
    }
    const QString userId = clientIdentity(client).userId;
    if (userId.isEmpty() || gatedUserId_ == userId)
        return;
    logInfo(u"Cổng mã hoá: bắt đầu kiểm tra cho "_s + userId);
    gatedUserId_ = userId;
    running_ = true;
    runScheduled(userId);
}

QCoro::Task<void> EncryptionSetupGateListener::runScheduled(QString userId)
{
    QPointer<EncryptionSetupGateListener> self(this);
    const std::chrono::milliseconds delay = timing_.startDelay;
    co_await QCoro::sleepFor(delay);
    if (!self)
        co_return;
    try {
        auto running = runGateWithRetry(userId);
        co_await std::move(running);
    } catch (...) {
        logWarn(u"Cổng mã hoá: lượt kiểm tra dừng vì lỗi ("_s
            + MatrixAuthNotifier::failureText(std::current_exception()) + u")"_s);
    }
    if (self)
        self->running_ = false;
}

bool EncryptionSetupGateListener::sameSession(const QString& userId) const
{
    const matrix::Client* client = session_ ? session_->currentClient() : nullptr;
    return client && clientIdentity(client).userId == userId;
}

EncryptionGateActions EncryptionSetupGateListener::actions() const
{
    return EncryptionGateActions{
        .requirement = requirement_,
        .push = push_,
        .requirementLimit = requirementLimit_,
        .dialogOpened = dialogOpened_,
    };
}

QCoro::Task<void> EncryptionSetupGateListener::runGateWithRetry(QString userId)
{
    QPointer<EncryptionSetupGateListener> self(this);
    int retries = 0;
    while (self && self->sameSession(userId)) {
        // The root navigator is the window that shows this layer; without one no dialog can be shown.
        if (!self->isVisible()) {
            logWarn(u"Cổng mã hoá: chưa có navigator gốc, bỏ qua lượt này"_s);
            self->gatedUserId_.reset();
            co_return;
        }
        auto gate = runPostLoginEncryptionGate(QPointer<QWidget>(self.data()), self->actions());
        const EncryptionGateOutcome outcome = co_await std::move(gate);
        if (outcome != EncryptionGateOutcome::undetermined)
            co_return;
        if (retries >= kMaxRetries) {
            logWarn(u"Cổng mã hoá: vẫn không kiểm tra được sau 3 lần thử lại, dừng"_s);
            co_return;
        }
        ++retries;
        logInfo(u"Cổng mã hoá: chờ lượt sync kế tiếp rồi kiểm tra lại ("_s + QString::number(retries) + u"/3)"_s);
        if (!self)
            co_return;
        auto waiting = self->waitForSyncSettled();
        co_await std::move(waiting);
    }
}

QCoro::Task<void> EncryptionSetupGateListener::waitForSyncSettled()
{
    QPointer<EncryptionSetupGateListener> self(this);
    matrix::Client* const client = session_ ? session_->currentClient() : nullptr;
    // Noticed when the client is deleted; the raw pointer is only used while this says it lives.
    const QPointer<QObject> alive = clientObject(client);
    if (!alive)
        co_return;
    const Timing timing = timing_;
    // The first finished sync, within the limit; a time-out or an error report ends the wait all the same.
    auto settled = std::make_shared<bool>(false);
    const QMetaObject::Connection watch = onSyncCycleSettled(client, this, [settled] { *settled = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    const auto step = std::min(timing.syncWait, std::chrono::milliseconds(50));
    while (!*settled && alive && std::chrono::milliseconds(elapsed.elapsed()) < timing.syncWait)
        co_await QCoro::sleepFor(step);
    if (!self)
        co_return;
    disconnect(watch);
    for (int round = 0; round < timing.maxVerificationPolls; ++round) {
        if (!self || !self->session_ || !alive || self->session_->currentClient() != client)
            co_return;
        if (!self->engine_.hasUnfinishedVerification(client))
            co_return;
        co_await QCoro::sleepFor(timing.verificationPoll);
    }
}

} // namespace zv
