#include "features/security_verification/screens/device_verification_emoji_screen.h"

#include "core/matrix/crypto/verification/matrix_qr_payload.h"
#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/matrix/crypto/verification/verification_transcript.h"
#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/security_verification/logic/verification_step.h"
#include "features/security_verification/widgets/matrix_verification_qr_scanner.h"
#include "features/security_verification/widgets/matrix_verification_qr_view.h"
#include "features/security_verification/widgets/verification_glyphs.h"
#include "features/security_verification/widgets/verification_view_kit.h"
#include "core/matrix/crypto/verification/key_verification.h"
#include "platform/router/router.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
namespace view = verification_view;

QCoro::Task<void> runStart(VerificationScreenEngine engine, QString deviceId, QPointer<QObject> owner,
    std::function<void(std::shared_ptr<KeyVerification>, std::exception_ptr)> done)
{
    std::shared_ptr<KeyVerification> verification;
    std::exception_ptr failure;
    try {
        if (!engine.start)
            throw std::logic_error("Verification was not started");
        auto starting = engine.start(deviceId);
        verification = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (owner)
        done(verification, failure);
}

QCoro::Task<void> runFinalize(VerificationCoordinatorSteps* steps, std::shared_ptr<KeyVerification> verification)
{
    try {
        auto finalizing = steps->finalizeQrVerification(verification);
        co_await std::move(finalizing);
    } catch (const std::exception& error) {
        AppLogService::warn(u"Hoàn tất xác minh QR thất bại: "_s + QString::fromUtf8(error.what()), {.tag = u"VERIFY"_s});
    }
}

QString stateText(const KeyVerification& verification)
{
    return matrix::e2ee::keyVerificationStateText(verification.state());
}

VerificationScreenPhase::Value phaseOf(const KeyVerification& verification)
{
    return VerificationScreenPhase::fromState(stateText(verification));
}

QWidget* page(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    return widget;
}

QWidget* scrollable(QWidget* inner, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(inner);
    area->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    return area;
}

} // namespace

QString DeviceVerificationEmojiScreen::verificationError(ErrorOperation operation)
{
    switch (operation) {
    case ErrorOperation::start:
    case ErrorOperation::retry:
        return u"Không thể bắt đầu xác minh. Vui lòng thử lại."_s;
    case ErrorOperation::accept:
        return u"Không thể thực hiện xác minh. Vui lòng thử lại."_s;
    case ErrorOperation::chooseSas:
        return u"Không thể bắt đầu so khớp Emoji. Vui lòng thử lại."_s;
    case ErrorOperation::confirmSas:
        return u"Không thể xác nhận mã Emoji. Vui lòng thử lại."_s;
    case ErrorOperation::rejectSas:
        return u"Không thể từ chối mã Emoji. Vui lòng thử lại."_s;
    case ErrorOperation::scanQr:
        return u"Không thể quét mã QR. Vui lòng thử lại."_s;
    case ErrorOperation::confirmQr:
        return u"Không thể xác nhận mã QR. Vui lòng thử lại."_s;
    case ErrorOperation::openRecoveryKey:
    case ErrorOperation::skipRecoveryKey:
        return u"Không thể mở khóa bảo mật. Kiểm tra mã khôi phục rồi thử lại."_s;
    }
    return {};
}

QString DeviceVerificationEmojiScreen::toString(ErrorOperation operation)
{
    switch (operation) {
    case ErrorOperation::start: return u"start"_s;
    case ErrorOperation::retry: return u"retry"_s;
    case ErrorOperation::accept: return u"accept"_s;
    case ErrorOperation::chooseSas: return u"chooseSas"_s;
    case ErrorOperation::confirmSas: return u"confirmSas"_s;
    case ErrorOperation::rejectSas: return u"rejectSas"_s;
    case ErrorOperation::scanQr: return u"scanQr"_s;
    case ErrorOperation::confirmQr: return u"confirmQr"_s;
    case ErrorOperation::openRecoveryKey: return u"openRecoveryKey"_s;
    case ErrorOperation::skipRecoveryKey: return u"skipRecoveryKey"_s;
    }
    return {};
}

DeviceVerificationEmojiScreen::DeviceVerificationEmojiScreen(std::optional<QString> deviceId,
    std::shared_ptr<VerificationCoordinator> coordinator, VerificationScreenEngine engine,
    platform::router::Router* router, VerificationLanguage language, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), engine_(std::move(engine)), router_(router), language_(language),
      coordinator_(std::move(coordinator))
{
    setObjectName(u"DeviceVerificationEmojiScreen"_s);
    if (deviceId_ && deviceId_->isEmpty())
        deviceId_.reset();
    if (coordinator_)
        verification_ = coordinator_->verification();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* cancel = new QPushButton(u"Cancel"_s);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px; font-weight: 600; }"_s
                              .arg(view::errorColor(this).name()));
    connect(cancel, &QPushButton::clicked, this, &DeviceVerificationEmojiScreen::cancelVerification);
    cancelAction_ = cancel;
    appBar_ = new VanuAppBar(u"Verify Device"_s, {cancel}, this);
    appBar_->setCanGoBack(router_ && router_->canPop());
    connect(appBar_, &VanuAppBar::backRequested, this, [this] { closeScreen(std::nullopt); });
    layout->addWidget(appBar_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body_, 1);

    pollTimer_.setInterval(engine_.pollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &DeviceVerificationEmojiScreen::onPoll);
    waitingPeerTimer_.setSingleShot(true);

    startOrAttachVerification();
    rebuild();
}

DeviceVerificationEmojiScreen::~DeviceVerificationEmojiScreen()
{
    pollTimer_.stop();
    waitingPeerTimer_.stop();
    if (verification_)
        verification_->onUpdate = nullptr;
}

void DeviceVerificationEmojiScreen::setCoordinator(std::shared_ptr<VerificationCoordinator> coordinator)
{
    if (!coordinator || coordinator == coordinator_)
        return;
    attachToCoordinator(std::move(coordinator));
}

QString DeviceVerificationEmojiScreen::text(VerificationText which) const
{
    return verificationText(which, language_);
}

bool DeviceVerificationEmojiScreen::isExpired() const
{
    return verification_ && verification_->lastActivity() + VerificationCoordinator::kIdleLimitMs <= engine_.steps->nowMs();
}

bool DeviceVerificationEmojiScreen::canRetry() const
{
    if (!verification_ || verification_->state() == KeyVerificationState::error)
        return true;
    if (verification_->state() == KeyVerificationState::done)
        return false;
    return verification_->canceled() || isExpired();
}

// ---- start, attach and the verification's updates

void DeviceVerificationEmojiScreen::startOrAttachVerification()
{
    if (isBusy_)
        return;
    isBusy_ = true;
    if (coordinator_) {
        attachToCoordinator(coordinator_);
        isBusy_ = false;
        return;
    }
    if (!deviceId_) {
        setVerificationError(ErrorOperation::start, std::make_exception_ptr(std::logic_error("Missing verification source")));
        isBusy_ = false;
        return;
    }
    runStart(engine_, *deviceId_, this, [this](std::shared_ptr<KeyVerification> verification, std::exception_ptr failure) {
        if (!failure && !verification)
            failure = std::make_exception_ptr(std::logic_error("Verification was not started"));
        if (failure)
            setVerificationError(ErrorOperation::start, failure);
        else
            attachToCoordinator(std::make_shared<VerificationCoordinator>(verification, *engine_.steps));
        isBusy_ = false;
        rebuild();
    });
}

void DeviceVerificationEmojiScreen::attachToCoordinator(std::shared_ptr<VerificationCoordinator> coordinator)
{
    if (closed_ || !coordinator)
        return;
    if (verification_ && verification_ != coordinator->verification())
        verification_->onUpdate = nullptr;
    waitingPeerTimer_.stop();
    waitingPeerTimedOut_ = false;
    sasRequested_ = false;
    errorText_.reset();
    coordinator_ = std::move(coordinator);
    verification_ = coordinator_->verification();
    pollTimer_.start();
    if (verification_)
        engine_.steps->syncSasStarterRole(*verification_);
    installUpdateCallback();
    syncWaitingPeerTimer();
    traceStateTransition();
    rebuild();
}

void DeviceVerificationEmojiScreen::installUpdateCallback()
{
    if (!verification_)
        return;
    QPointer<DeviceVerificationEmojiScreen> self(this);
    const VerificationCoordinator* coordinator = coordinator_.get();
    std::weak_ptr<KeyVerification> weak = verification_;
    VerificationCoordinatorSteps* steps = engine_.steps;
    verification_->onUpdate = [self, coordinator, weak, steps] {
        const auto verification = weak.lock();
        if (!verification)
            return;
        steps->syncSasStarterRole(*verification);
        if (verification->state() == KeyVerificationState::done
            || verification->state() == KeyVerificationState::showQRSuccess)
            runFinalize(steps, verification);
        if (self)
            self->onVerificationUpdate(coordinator, verification.get());
    };
}

void DeviceVerificationEmojiScreen::onVerificationUpdate(const VerificationCoordinator* coordinator,
    const KeyVerification* verification)
{
    if (closed_ || coordinator_.get() != coordinator || verification_.get() != verification)
        return;
    syncWaitingPeerTimer();
    traceStateTransition();
    // After the library's own work on this update.
    QPointer<DeviceVerificationEmojiScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

void DeviceVerificationEmojiScreen::onPoll()
{
    if (!verification_) {
        pollTimer_.stop();
        return;
    }
    if (!isExpired() && !verification_->canceled() && !verification_->isFinished())
        return;
    pollTimer_.stop();
    rebuild();
}

void DeviceVerificationEmojiScreen::syncWaitingPeerTimer()
{
    const bool waiting = verification_ && !verification_->canceled() && !isExpired()
        && phaseOf(*verification_) == VerificationScreenPhase::waitingPeer;
    if (waiting) {
        if (waitingPeerTimer_.isActive() || waitingPeerTimedOut_)
            return;
        waitingPeerTimer_.disconnect();
        const VerificationCoordinator* coordinator = coordinator_.get();
        const KeyVerification* verification = verification_.get();
        connect(&waitingPeerTimer_, &QTimer::timeout, this, [this, coordinator, verification] {
            if (closed_ || coordinator_.get() != coordinator || verification_.get() != verification)
                return;
            if (verification_->canceled())
                return;
            if (!isExpired() && phaseOf(*verification_) == VerificationScreenPhase::waitingPeer) {
                waitingPeerTimedOut_ = true;
                rebuild();
            }
        });
        waitingPeerTimer_.start(engine_.waitingPeerMs);
        return;
    }
    waitingPeerTimer_.stop();
    waitingPeerTimedOut_ = false;
}

void DeviceVerificationEmojiScreen::traceStateTransition()
{
    if (!verification_)
        return;
    const QString state = stateText(*verification_);
    if (state.isEmpty() || state == lastTracedState_)
        return;
    lastTracedState_ = state;
    VerificationTranscript::recordState(state);
}

void DeviceVerificationEmojiScreen::traceAction(const QString& action)
{
    VerificationTranscript::recordAction(action);
}

// ---- the user's actions

void DeviceVerificationEmojiScreen::requestSasMethodOnce()
{
    traceAction(u"sas"_s);
    if (sasRequested_)
        return;
    sasRequested_ = true;
    if (!coordinator_)
        return;
    const auto coordinator = coordinator_;
    QTimer::singleShot(0, this, [this, coordinator] {
        if (closed_ || coordinator_ != coordinator)
            return;
        runVerificationStep([coordinator] { return coordinator->chooseSas(); }, this, [this, coordinator](std::exception_ptr failure) {
            if (!failure || coordinator_ != coordinator)
                return;
            sasRequested_ = false;
            setVerificationError(ErrorOperation::chooseSas, failure);
        });
    });
}

void DeviceVerificationEmojiScreen::accept()
{
    traceAction(u"accept"_s);
    if (!coordinator_)
        return;
    const auto coordinator = coordinator_;
    runVerificationStep([coordinator] { return coordinator->acceptIncoming(); }, this, [this](std::exception_ptr failure) {
        if (failure)
            setVerificationError(ErrorOperation::accept, failure);
        else
            rebuild();
    });
}

void DeviceVerificationEmojiScreen::runBusy(std::function<QCoro::Task<void>()> step, ErrorOperation failure,
    std::function<void()> succeeded)
{
    isBusy_ = true;
    rebuild();
    runVerificationStep(std::move(step), this, [this, failure, succeeded](std::exception_ptr error) {
        if (error)
            setVerificationError(failure, error);
        else if (succeeded)
            succeeded();
        isBusy_ = false;
        rebuild();
    });
}

void DeviceVerificationEmojiScreen::confirmMatch()
{
    traceAction(u"confirm"_s);
    if (isBusy_ || !coordinator_)
        return;
    const auto coordinator = coordinator_;
    runBusy([coordinator] { return coordinator->confirmSas(); }, ErrorOperation::confirmSas);
}

void DeviceVerificationEmojiScreen::denyMatch()
{
    traceAction(u"reject"_s);
    if (isBusy_ || !coordinator_)
        return;
    const auto coordinator = coordinator_;
    runBusy([coordinator] { return coordinator->rejectSas(); }, ErrorOperation::rejectSas, [this] { sasRejected_ = true; });
}

void DeviceVerificationEmojiScreen::handleScan(std::shared_ptr<VerificationCoordinator> coordinator,
    const MatrixQrPayload& payload)
{
    if (!coordinator)
        return;
    traceAction(u"scan"_s);
    runVerificationStep([coordinator, payload] { return coordinator->reciprocate(payload); }, this, [this](std::exception_ptr failure) {
        if (failure)
            setVerificationError(ErrorOperation::scanQr, failure);
    });
}

void DeviceVerificationEmojiScreen::confirmQr()
{
    traceAction(u"confirm"_s);
    if (isBusy_ || !coordinator_)
        return;
    const auto coordinator = coordinator_;
    runBusy([coordinator] { return coordinator->confirmQrScan(); }, ErrorOperation::confirmQr);
}

void DeviceVerificationEmojiScreen::unlockWithRecoveryKey()
{
    const QString key = recoveryKey_.trimmed();
    if (key.isEmpty() || isBusy_ || !coordinator_)
        return;
    const auto coordinator = coordinator_;
    runBusy([coordinator, key] { return coordinator->openSecretStorage(key); }, ErrorOperation::openRecoveryKey);
}

void DeviceVerificationEmojiScreen::skipRecoveryKey()
{
    if (!coordinator_)
        return;
    const auto coordinator = coordinator_;
    runBusy([coordinator] { return coordinator->openSecretStorage(std::nullopt, true); }, ErrorOperation::skipRecoveryKey);
}

void DeviceVerificationEmojiScreen::retryVerification()
{
    if (isBusy_ || !canRetry())
        return;
    isBusy_ = true;
    rebuild();
    if (!deviceId_) {
        setVerificationError(ErrorOperation::retry,
            std::make_exception_ptr(std::logic_error("Missing device verification retry source")));
        isBusy_ = false;
        rebuild();
        return;
    }
    runStart(engine_, *deviceId_, this, [this](std::shared_ptr<KeyVerification> verification, std::exception_ptr failure) {
        if (!failure && !verification)
            failure = std::make_exception_ptr(std::logic_error("Verification was not started"));
        if (failure) {
            setVerificationError(ErrorOperation::retry, failure);
        } else {
            errorText_.reset();
            sasRejected_ = false;
            sasRequested_ = false;
            showScanner_ = false;
            attachToCoordinator(std::make_shared<VerificationCoordinator>(verification, *engine_.steps));
        }
        isBusy_ = false;
        rebuild();
    });
}

void DeviceVerificationEmojiScreen::cancelVerification()
{
    traceAction(u"cancel"_s);
    if (!coordinator_) {
        closeScreen(std::nullopt);
        return;
    }
    const auto coordinator = coordinator_;
    runVerificationStep([coordinator] { return coordinator->cancel(); }, this, [this](std::exception_ptr failure) {
        if (failure) {
            AppLogService::warn(u"Không hủy được xác minh: "_s + server_detail::errorText(failure), {.tag = u"VERIFY"_s});
            return;
        }
        closeScreen(std::nullopt);
    });
}

void DeviceVerificationEmojiScreen::setVerificationError(ErrorOperation operation, std::exception_ptr error)
{
    traceAction(toString(operation) + u"-error type="_s + server_detail::errorTypeName(error));
    if (closed_)
        return;
    errorText_ = verificationError(operation);
    rebuild();
}

void DeviceVerificationEmojiScreen::closeScreen(std::optional<bool> result)
{
    if (closed_)
        return;
    closed_ = true;
    pollTimer_.stop();
    waitingPeerTimer_.stop();
    QPointer<DeviceVerificationEmojiScreen> self(this);
    emit closed(result);
    if (!self)
        return;
    if (router_ && router_->canPop())
        router_->pop(result ? std::optional<QVariant>(QVariant(*result)) : std::nullopt);
}

// ---- views

bool DeviceVerificationEmojiScreen::stateIs(int state) const
{
    return verification_ && int(verification_->state()) == state;
}

void DeviceVerificationEmojiScreen::rebuild()
{
    if (!body_)
        return;
    cancelAction_->setVisible(!stateIs(int(KeyVerificationState::done)));
    appBar_->setCanGoBack(router_ && router_->canPop());
    QString signature;
    QWidget* built = buildContent(signature);
    if (!built) // the same view as before
        return;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = built;
    signature_ = signature;
    body_->addWidget(built, 1);
}

QWidget* DeviceVerificationEmojiScreen::buildContent(QString& signature)
{
    if (isExpired() && !stateIs(int(KeyVerificationState::done)))
        return buildFailure(u"Yêu cầu đã hết hạn. Thiết bị chưa được xác minh."_s, signature);
    if (errorText_)
        return buildFailure(*errorText_, signature);
    if (sasRejected_)
        return buildFailure(u"Verification cancelled"_s, signature);
    if (!verification_)
        return buildLoading(u"Starting verification..."_s, signature);
    switch (phaseOf(*verification_)) {
    case VerificationScreenPhase::incomingRequest:
        return buildIncomingRequest(signature);
    case VerificationScreenPhase::choosingMethod:
        return buildChoosingMethod(signature);
    case VerificationScreenPhase::comparing:
        return buildComparing(signature);
    case VerificationScreenPhase::confirmQRScan:
        return buildConfirmQrScan(signature);
    case VerificationScreenPhase::needRecoveryKey:
        return buildNeedRecoveryKey(signature);
    case VerificationScreenPhase::finishing:
        return buildLoading(u"Đang hoàn tất trao đổi khóa bảo mật..."_s, signature);
    case VerificationScreenPhase::success:
        return buildSuccess(signature);
    case VerificationScreenPhase::failed:
        return buildFailure(u"Xác thực thất bại hoặc bị hủy"_s, signature);
    case VerificationScreenPhase::waitingPeer:
        if (waitingPeerTimedOut_)
            return buildLoading(u"Chưa nhận được phản hồi. ZidiRera chưa xác nhận thiết bị kia đã nhận yêu cầu.\n"
                                "Mở mục xác minh trên thiết bị kia và kiểm tra kết nối mạng.\n"
                                "Bạn có thể tiếp tục chờ hoặc chọn Cancel để hủy yêu cầu."_s,
                signature);
        return buildLoading(u"Đang chờ thiết bị kia phản hồi..."_s, signature);
    }
    return buildLoading(u"Đang chờ thiết bị kia phản hồi..."_s, signature);
}

// Each builder returns null when the view on screen is already the one it would build.
#define ZV_SAME_VIEW(sig)            \
    signature = (sig);               \
    if (signature == signature_ && content_) \
        return nullptr;

QWidget* DeviceVerificationEmojiScreen::buildLoading(const QString& text, QString& signature)
{
    ZV_SAME_VIEW(u"loading:"_s + text)
    viewName_ = u"loading"_s;
    viewText_ = text;
    auto* box = page(this);
    auto* column = new QVBoxLayout(box);
    column->addWidget(view::loading(text, box));
    return box;
}

QWidget* DeviceVerificationEmojiScreen::buildFailure(const QString& message, QString& signature)
{
    const bool retry = canRetry() && deviceId_.has_value();
    ZV_SAME_VIEW(u"failure:%1:%2:%3"_s.arg(message).arg(retry).arg(isBusy_))
    viewName_ = u"failure"_s;
    viewText_ = message;
    auto* box = page(this);
    auto* column = view::centredColumn(box);
    column->addStretch(1);
    column->addWidget(view::mark(glyph::errorOutline, view::errorColor(this), box), 0, Qt::AlignHCenter);
    column->addWidget(view::title(u"Xác thực không thành công"_s, box));
    column->addWidget(view::detail(message, box));
    column->addSpacing(8);
    if (retry) {
        auto* again = view::button(u"Thử lại"_s, [this] { retryVerification(); }, box);
        again->setEnabled(!isBusy_);
        column->addWidget(again);
    }
    column->addWidget(view::button(u"Quay lại"_s, [this] { closeScreen(std::nullopt); }, box, VanuButtonVariant::outline));
    column->addStretch(1);
    return box;
}

QWidget* DeviceVerificationEmojiScreen::buildSuccess(QString& signature)
{
    const bool qrSuccess = stateIs(int(KeyVerificationState::showQRSuccess));
    ZV_SAME_VIEW(u"success:%1"_s.arg(qrSuccess))
    viewName_ = u"success"_s;
    viewText_ = u"Xác minh thành công!"_s;
    auto* box = page(this);
    auto* column = view::centredColumn(box);
    column->addStretch(1);
    column->addWidget(view::mark(glyph::verifiedUser, view::successColor(this), box, 72), 0, Qt::AlignHCenter);
    column->addWidget(view::title(u"Xác minh thành công!"_s, box));
    column->addWidget(view::detail(qrSuccess
            ? u"Đã quét mã QR hợp lệ! Hãy bấm xác nhận trên thiết bị kia (Element) để hoàn tất đồng bộ khóa bảo mật."_s
            : u"Thiết bị đã được xác thực tin cậy. Toàn bộ khóa mã hóa và tin nhắn bảo mật đã được đồng bộ an toàn."_s,
        box));
    column->addSpacing(8);
    column->addWidget(view::button(u"Hoàn tất"_s, [this] { closeScreen(true); }, box));
    column->addStretch(1);
    return box;
}

QWidget* DeviceVerificationEmojiScreen::buildIncomingRequest(QString& signature)
{
    ZV_SAME_VIEW(u"incoming"_s)
    viewName_ = u"incoming"_s;
    viewText_ = u"Yêu cầu xác minh thiết bị"_s;
    auto* box = page(this);
    auto* column = view::centredColumn(box);
    column->addStretch(1);
    column->addWidget(view::mark(glyph::shield, AppColors::primaryOf(WidgetTheme::of(this)), box), 0, Qt::AlignHCenter);
    column->addWidget(view::title(u"Yêu cầu xác minh thiết bị"_s, box));
    column->addWidget(view::detail(u"Thiết bị "_s + verification_->deviceId() + u" muốn xác thực với bạn."_s, box));
    column->addSpacing(8);
    column->addWidget(view::button(u"Bắt đầu so khớp"_s, [this] { accept(); }, box));
    column->addStretch(1);
    return box;
}

QWidget* DeviceVerificationEmojiScreen::buildChoosingMethod(QString& signature)
{
    if (sasRequested_)
        return buildLoading(u"Đang chuẩn bị so khớp Emoji..."_s, signature);
    const QByteArray qr = verification_->qrCode();
    if (qr.isEmpty()) {
        requestSasMethodOnce();
        return buildLoading(u"Đang chuẩn bị xác thực..."_s, signature);
    }
    if (showScanner_)
        return buildQrScanner(signature);
    ZV_SAME_VIEW(u"choosing:"_s + QString::fromLatin1(qr.toBase64()))
    viewName_ = u"choosing"_s;
    viewText_ = text(VerificationText::scanTitle);
    auto* inner = new QWidget;
    auto* column = view::centredColumn(inner);
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    column->addWidget(view::mark(verification_glyph::qrScanner, primary, inner, 48), 0, Qt::AlignHCenter);
    column->addWidget(view::title(text(VerificationText::scanTitle), inner));
    column->addWidget(view::detail(text(VerificationText::scanInstruction), inner));
    column->addWidget(view::qrCard(qr, inner), 0, Qt::AlignHCenter);
    column->addWidget(view::button(text(VerificationText::scanOtherDevice), [this] {
        showScanner_ = true;
        rebuild();
    }, inner, VanuButtonVariant::primary, verification_glyph::camera));
    column->addWidget(view::button(text(VerificationText::cannotScanUseEmoji), [this] {
        requestSasMethodOnce();
        rebuild();
    }, inner, VanuButtonVariant::outline, verification_glyph::emoji));
    column->addStretch(1);
    return scrollable(inner, this);
}

QWidget* DeviceVerificationEmojiScreen::buildQrScanner(QString& signature)
{
    const auto coordinator = coordinator_;
    ZV_SAME_VIEW(u"scanner:%1"_s.arg(quintptr(coordinator.get())))
    viewName_ = u"scanner"_s;
    viewText_ = text(VerificationText::aimCamera);
    auto* box = page(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<DeviceVerificationEmojiScreen> self(this);
    column->addWidget(new MatrixVerificationQrScanner([self, coordinator](const MatrixQrPayload& payload) {
        if (self)
            self->handleScan(coordinator, payload);
    }, box), 1);
    auto* showMine = view::button(text(VerificationText::showMyCode), [this] {
        showScanner_ = false;
        rebuild();
    }, box, VanuButtonVariant::outline, glyph::qrCode);
    auto* useEmoji = view::button(text(VerificationText::useEmojiSas), [this] {
        showScanner_ = false;
        requestSasMethodOnce();
        rebuild();
    }, box, VanuButtonVariant::outline, verification_glyph::emoji);
    column->addWidget(view::scannerPanel(text(VerificationText::aimCamera), {showMine, useEmoji}, box));
    return box;
}

QWidget* DeviceVerificationEmojiScreen::buildComparing(QString& signature)
{
    engine_.steps->syncSasStarterRole(*verification_);
    const auto emojis = verification_->sasEmojis();
    ZV_SAME_VIEW(u"comparing:%1:%2"_s.arg(emojis.size()).arg(isBusy_))
    viewName_ = u"comparing"_s;
    viewText_ = u"So khớp biểu tượng Emoji"_s;
    auto* inner = new QWidget;
    auto* column = view::centredColumn(inner);
    column->addStretch(1);
    column->addWidget(view::title(u"So khớp biểu tượng Emoji"_s, inner));
    column->addWidget(view::detail(u"Kiểm tra các biểu tượng này có khớp với thiết bị Element của bạn không."_s, inner));
    const AppThemeData theme = WidgetTheme::of(this);
    auto* tiles = new QFrame(inner);
    tiles->setObjectName(u"emojiBox"_s);
    tiles->setStyleSheet(u"#emojiBox { border: 1px solid %1; border-radius: 16px; }"_s.arg(AppColors::border(theme).name()));
    auto* grid = new QGridLayout(tiles);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(10);
    if (emojis.empty()) {
        auto* waiting = view::detail(u"Đang tạo mã Emoji..."_s, tiles);
        waiting->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
        grid->addWidget(waiting, 0, 0);
    } else {
        // Four to a row, the last row centred.
        constexpr int kPerRow = 4;
        const int count = int(emojis.size());
        for (int i = 0; i < count; ++i) {
            auto* tile = new QWidget(tiles);
            tile->setObjectName(u"emojiTile"_s);
            auto* tileColumn = new QVBoxLayout(tile);
            tileColumn->setContentsMargins(4, 4, 4, 4);
            tileColumn->setSpacing(4);
            auto* symbol = new QLabel(QString::fromUtf8(emojis[std::size_t(i)].symbol.data(),
                                          qsizetype(emojis[std::size_t(i)].symbol.size())), tile);
            symbol->setTextFormat(Qt::PlainText);
            symbol->setAlignment(Qt::AlignCenter);
            QFont symbolFont = symbol->font();
            symbolFont.setPointSize(34);
            symbol->setFont(symbolFont);
            // One height for every symbol, so that the names line up whatever the glyphs' heights.
            symbol->setFixedHeight(QFontMetrics(symbolFont).height() + 6);
            auto* name = new QLabel(QString::fromUtf8(emojis[std::size_t(i)].name.data(),
                                        qsizetype(emojis[std::size_t(i)].name.size())), tile);
            name->setObjectName(u"emojiName"_s);
            name->setTextFormat(Qt::PlainText);
            name->setAlignment(Qt::AlignCenter);
            QFont nameFont = WidgetTheme::font(700, 11);
            name->setFont(nameFont);
            // The box's style sheet would give its labels the default text colour; the theme's is wanted.
            const QString textColour = u"color: %1;"_s.arg(AppColors::textPrimary(theme).name());
            symbol->setStyleSheet(textColour);
            name->setStyleSheet(textColour);
            tileColumn->addWidget(symbol);
            tileColumn->addWidget(name);
            const int row = i / kPerRow;
            const int inRow = std::min(kPerRow, count - row * kPerRow);
            // Two grid cells per tile, shifted by one cell in a short row so that it sits centred.
            const int offset = kPerRow - inRow;
            grid->addWidget(tile, row, offset + 2 * (i % kPerRow), 1, 2);
        }
    }
    column->addWidget(tiles);
    column->addWidget(view::title(u"Các biểu tượng có khớp nhau không?"_s, inner));
    auto* row = new QHBoxLayout;
    auto* deny = view::button(u"Không khớp"_s, [this] { denyMatch(); }, inner, VanuButtonVariant::outline, glyph::close,
        view::errorColor(this));
    auto* confirm = view::button(isBusy_ ? u"Đang gửi..."_s : u"Khớp biểu tượng"_s, [this] { confirmMatch(); }, inner,
        VanuButtonVariant::primary, isBusy_ ? char16_t(0) : glyph::check, view::successColor(this));
    deny->setEnabled(!isBusy_);
    confirm->setEnabled(!isBusy_);
    if (isBusy_) {
        auto* spinnerRow = new QHBoxLayout(confirm);
        spinnerRow->setContentsMargins(18, 0, 0, 0);
        spinnerRow->addWidget(new BusySpinner(18, QColor(Qt::white), confirm), 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    row->addWidget(deny, 1);
    row->addWidget(confirm, 1);
    column->addLayout(row);
    column->addStretch(1);
    return scrollable(inner, this);
}

QWidget* DeviceVerificationEmojiScreen::buildConfirmQrScan(QString& signature)
{
    ZV_SAME_VIEW(u"confirmQr:%1"_s.arg(isBusy_))
    viewName_ = u"confirmQr"_s;
    viewText_ = text(VerificationText::codeScanned);
    auto* box = page(this);
    auto* column = view::centredColumn(box);
    column->addStretch(1);
    column->addWidget(view::mark(glyph::verifiedUser, view::successColor(this), box), 0, Qt::AlignHCenter);
    column->addWidget(view::title(text(VerificationText::codeScanned), box));
    column->addWidget(view::detail(text(VerificationText::codeScannedDetail), box));
    column->addSpacing(8);
    column->addWidget(view::busyButton(text(VerificationText::confirmCodeMatches), isBusy_, [this] { confirmQr(); }, box));
    column->addStretch(1);
    return box;
}

QWidget* DeviceVerificationEmojiScreen::buildNeedRecoveryKey(QString& signature)
{
    ZV_SAME_VIEW(u"recoveryKey:%1"_s.arg(isBusy_))
    viewName_ = u"recoveryKey"_s;
    viewText_ = text(VerificationText::recoveryKeyRequired);
    auto* inner = new QWidget;
    auto* column = view::centredColumn(inner);
    column->addWidget(view::mark(glyph::key, QColor(0xF5, 0x9E, 0x0B), inner), 0, Qt::AlignHCenter);
    column->addWidget(view::title(text(VerificationText::recoveryKeyRequired), inner));
    column->addWidget(view::detail(text(VerificationText::recoveryKeyDetail), inner));
    auto* label = new QLabel(u"Mã khôi phục (Recovery Key)"_s, inner);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(600, 13));
    column->addWidget(label);
    auto* field = new QLineEdit(recoveryKey_, inner);
    field->setObjectName(u"recoveryKeyField"_s);
    field->setPlaceholderText(u"Nhập mã 12 cụm từ hoặc khóa bảo mật..."_s);
    field->addAction(glyphIcon(glyph::key, AppColors::textSecondary(WidgetTheme::of(this)), 18), QLineEdit::LeadingPosition);
    field->setMinimumHeight(44);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& typed) { recoveryKey_ = typed; });
    column->addWidget(field);
    column->addWidget(view::busyButton(u"Mở khóa & Bắt đầu"_s, isBusy_, [this] { unlockWithRecoveryKey(); }, inner));
    column->addWidget(view::button(u"Bỏ qua & Gửi yêu cầu trực tiếp"_s, [this] { skipRecoveryKey(); }, inner,
        VanuButtonVariant::outline));
    column->addStretch(1);
    return scrollable(inner, this);
}

#undef ZV_SAME_VIEW

} // namespace zv
