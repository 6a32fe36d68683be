#include "features/security_verification/widgets/verification_listener.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/matrix/crypto/verification/verification_transcript.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"
#include "features/security_verification/logic/verification_route_extra.h"
#include "features/security_verification/widgets/incoming_verification_dialog.h"
#include "platform/json/qt_json.h"
#include "core/matrix/crypto/verification/key_verification.h"
#include "core/matrix/crypto/verification/verification_traffic.h"
#include "core/matrix/providers/session_client_facts.h"
#include "platform/router/router.h"

#include <QDateTime>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kListenerTag = u"VERIFY"_s;

QCoro::Task<void> pushComparison(QPointer<platform::router::Router> router, std::shared_ptr<VerificationCoordinator> coordinator)
{
    if (!router)
        co_return;
    try {
        auto pushing = router->push(u"/device-verification"_s, QVariant::fromValue(coordinator));
        co_await std::move(pushing);
    } catch (const std::exception& error) {
        AppLogService::warn(u"Không mở được màn so khớp xác minh: "_s + QString::fromUtf8(error.what()), {.tag = kListenerTag});
    }
}

} // namespace

VerificationListener::VerificationListener(QWidget* child, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies))
{
    setObjectName(u"VerificationListener"_s);
    traffic_ = std::make_unique<VerificationTraffic>([this]() -> MatrixCryptoService& { return service().cryptoService(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);

    showTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    watchTimer_.setInterval(kWatchIntervalMs);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { scheduleShowNext(); });

    connect(&service(), &MatrixService::stateAssigned, this, [this] { rebindIfNeeded(); });
    rebindIfNeeded();
}

VerificationListener::~VerificationListener()
{
    *alive_ = false;
    showTimer_.stop();
    watchTimer_.stop();
    retryTimer_.stop();
    unbindClient();
    MatrixCryptoService& crypto = service().cryptoService();
    for (const auto& request : tracked_)
        crypto.releaseVerification(request);
    if (queue_.active())
        crypto.releaseVerification(queue_.active()->request);
    if (dialog_)
        delete dialog_.data();
}

MatrixService& VerificationListener::service() const
{
    return dependencies_.service ? *dependencies_.service : MatrixService::instance();
}

matrix::Client* VerificationListener::currentClient() const
{
    return service().currentClient();
}

void VerificationListener::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleShowNext();
}

void VerificationListener::unbindClient()
{
    traffic_->unbind();
    subscribed_ = false;
    failures_.clear();
}

void VerificationListener::rebindIfNeeded()
{
    matrix::Client* client = currentClient();
    if (!client) {
        unbindClient();
        const int dropped = queue_.clearPending();
        AppLogService::warn(u"Chưa gắn được listener xác minh: client chưa sẵn sàng (đã bỏ %1 request đang chờ)"_s.arg(dropped),
            {.tag = kListenerTag});
        return;
    }
    const qint64 generation = service().sessionGeneration();
    const QString clientUserId = clientIdentity(client).userId;
    const std::optional<QString> userId = clientUserId.isEmpty() ? std::nullopt : std::optional(clientUserId);
    if (client == traffic_->client() && generation == boundGeneration_ && userId == boundUserId_ && subscribed_)
        return;

    unbindClient();
    const int dropped = queue_.clearPending();
    if (dropped > 0)
        AppLogService::warn(u"Đổi client Matrix: đã bỏ %1 request xác minh đang chờ"_s.arg(dropped), {.tag = kListenerTag});
    boundGeneration_ = generation;
    boundUserId_ = userId;

    // The client's own object, noticed when it goes; the raw pointer is used only while it lives.
    const QPointer<QObject> captured = clientObject(client);
    std::weak_ptr<bool> alive = alive_;
    VerificationTraffic::Handlers handlers;
    handlers.toDevice = [this](const nlohmann::json& event) { onToDeviceEvent(event); };
    handlers.decryptionFailed = [this](const QString& reason) { onDecryptionFailed(reason); };
    handlers.request = [this, alive, captured, client, generation, userId](
                           const std::shared_ptr<matrix::e2ee::KeyVerification>& request) {
        if (alive.expired() || !captured || client != currentClient())
            return;
        if (service().sessionGeneration() != generation)
            return;
        const QString nowUserId = clientIdentity(client).userId;
        const std::optional<QString> now = nowUserId.isEmpty() ? std::nullopt : std::optional(nowUserId);
        if (now != userId)
            return;
        onIncomingRequest(request, client);
    };
    subscribed_ = traffic_->bind(client, this, std::move(handlers));
    if (!subscribed_) {
        // The client's encryption is not ready yet; the next state change binds again.
        return;
    }
    AppLogService::info(u"Đã gắn listener xác minh (methods=%1)"_s.arg(kOfferedMethods), kListenerTag);
}

bool VerificationListener::isFinished(const std::shared_ptr<matrix::e2ee::KeyVerification>& request, qint64 now)
{
    return request->canceled() || request->isFinished()
        || now >= request->createdAt() + matrix::e2ee::KeyVerification::kTimeoutMs;
}

void VerificationListener::onIncomingRequest(const std::shared_ptr<matrix::e2ee::KeyVerification>& request,
    matrix::Client* client)
{
    AppLogService::info(u"Nhận yêu cầu xác minh từ thiết bị khác: %1 (dialogOpen=%2, pending=%3)"_s
                            .arg(request ? u"KeyVerification"_s : u"Null"_s,
                                queue_.active() ? u"true"_s : u"false"_s)
                            .arg(queue_.pending().size()),
        kListenerTag);
    MatrixCryptoService& crypto = service().cryptoService();
    if (!request || isFinished(request, crypto.verificationSteps().nowMs()))
        return;
    if (client != currentClient())
        return;
    // Only the signed-in user's own devices may ask this device to verify them.
    const QString clientUserId = clientIdentity(client).userId;
    if (request->userId() != clientUserId) {
        AppLogService::warn(u"Bỏ yêu cầu xác minh không đến từ tài khoản hiện tại"_s, {.tag = kListenerTag});
        return;
    }
    const QString transaction = request->transactionId();
    if (!transaction.isEmpty()) {
        QSet<QString>& seen = seenTransactions_[client];
        if (seen.contains(transaction))
            return;
        seen.insert(transaction);
    } else {
        for (const auto& handled : tracked_)
            if (handled == request)
                return;
    }
    tracked_.push_back(request);
    crypto.trackVerification(request);
    crypto.hasActiveVerification(client);

    const QString& userId = clientUserId;
    switch (queue_.enqueue(QueuedVerification{request, client, clientObject(client),
        userId.isEmpty() ? std::nullopt : std::optional(userId), service().sessionGeneration()})) {
    case EnqueueResult::overflow:
        AppLogService::warn(u"Hàng đợi xác minh đầy; đã hủy request mới bằng m.timeout"_s, {.tag = kListenerTag});
        break;
    case EnqueueResult::queued:
        scheduleShowNext();
        break;
    case EnqueueResult::duplicate:
        break;
    }
}

void VerificationListener::scheduleShowNext()
{
    if (showScheduled_ || queue_.active() || queue_.pending().empty())
        return;
    showScheduled_ = true;
    const int ticket = ++showTicket_;
    const auto step = [this, ticket] {
        if (!showScheduled_ || ticket != showTicket_)
            return;
        showScheduled_ = false;
        showTimer_.stop();
        showNext();
    };
    showTimer_.disconnect();
    connect(&showTimer_, &QTimer::timeout, this, step);
    showTimer_.start(kShowDelayMs);
    // The next turn of the event loop stands for the next frame.
    QTimer::singleShot(0, this, step);
}

void VerificationListener::showNext()
{
    const qint64 now = service().cryptoService().verificationSteps().nowMs();
    while (!queue_.active() && queue_.activateNext()) {
        const QueuedVerification& entry = *queue_.active();
        if (isFinished(entry.request, now)) {
            queue_.clearActive();
            continue;
        }
        if (!ownedByCurrentClient(entry)) {
            AppLogService::warn(u"Bỏ request xác minh thuộc client Matrix cũ"_s, {.tag = kListenerTag});
            queue_.clearActive();
            continue;
        }
        presentActive();
        return;
    }
}

bool VerificationListener::navigatorReady() const
{
    return isVisible() && dependencies_.router && dependencies_.router();
}

void VerificationListener::presentActive()
{
    const QueuedVerification entry = *queue_.active();
    MatrixCryptoService& crypto = service().cryptoService();
    activeCoordinator_ = std::make_shared<VerificationCoordinator>(entry.request, crypto.verificationSteps());
    const QString requesting = entry.request->requestingDeviceId();
    const QString device = requesting.isEmpty() ? u"Thiết bị khác"_s : requesting;
    if (!navigatorReady()) {
        AppLogService::warn(u"Đã nhận request xác minh nhưng chưa có navigator; sẽ thử lại"_s, {.tag = kListenerTag});
        queue_.requeueFront();
        retryTimer_.start(kRetryDelayMs);
        return;
    }
    AppLogService::info(u"Hiển thị hộp thoại xác minh"_s, kListenerTag);

    IncomingVerificationDialog::Hooks hooks;
    hooks.ownerIsCurrent = [this, entry] { return ownedByCurrentClient(entry); };
    hooks.now = [&crypto] { return crypto.verificationSteps().nowMs(); };
    hooks.release = [&crypto, request = entry.request] { crypto.releaseVerification(request); };
    std::weak_ptr<VerificationCoordinator> coordinator = activeCoordinator_;
    hooks.openComparison = [this, coordinator] {
        platform::router::Router* router = dependencies_.router ? dependencies_.router() : nullptr;
        const auto held = coordinator.lock();
        if (!router || !held)
            return false;
        pushComparison(router, held);
        return true;
    };
    auto* dialog = new IncomingVerificationDialog(activeCoordinator_, device, std::move(hooks), this);
    dialog_ = dialog;
    const auto request = entry.request;
    connect(dialog, &IncomingVerificationDialog::closedWith, this, [this, dialog, request](IncomingDialogResult result) {
        dialog->deleteLater();
        const qint64 now = service().cryptoService().verificationSteps().nowMs();
        if (result == IncomingDialogResult::accepted && !isFinished(request, now))
            watchUntilFinished(request);
        else
            finishActive(request);
    });
    dialog->open();
}

bool VerificationListener::ownedByCurrentClient(const QueuedVerification& entry) const
{
    matrix::Client* client = currentClient();
    if (!entry.clientAlive || entry.client != client)
        return false;
    const QString clientUserId = clientIdentity(client).userId;
    const std::optional<QString> userId = clientUserId.isEmpty() ? std::nullopt : std::optional(clientUserId);
    return entry.userId == userId && entry.generation == service().sessionGeneration();
}

void VerificationListener::watchUntilFinished(std::shared_ptr<matrix::e2ee::KeyVerification> request)
{
    watchTimer_.stop();
    watchTimer_.disconnect();
    connect(&watchTimer_, &QTimer::timeout, this, [this, request] {
        const qint64 now = service().cryptoService().verificationSteps().nowMs();
        const bool owned = queue_.active() && queue_.active()->request == request && ownedByCurrentClient(*queue_.active());
        if (!isFinished(request, now) && owned)
            return;
        watchTimer_.stop();
        finishActive(request);
    });
    watchTimer_.start();
}

void VerificationListener::finishActive(const std::shared_ptr<matrix::e2ee::KeyVerification>& request)
{
    if (!queue_.active() || queue_.active()->request != request)
        return;
    service().cryptoService().releaseVerification(request);
    queue_.clearActive();
    activeCoordinator_.reset();
    scheduleShowNext();
}

void VerificationListener::onDecryptionFailed(const QString& reason)
{
    failures_.add(OlmDecryptionFailure{u"OlmDecryptionError"_s, reason});
    AppLogService::warn(u"Không giải mã được sự kiện E2EE to-device: OlmDecryptionError: "_s + reason,
        {.tag = u"E2EE-TODEVICE"_s});
}

void VerificationListener::onToDeviceEvent(const nlohmann::json& event)
{
    const QString type = platform::json::readString(event, "type");
    if (!type.startsWith(u"m.key.verification."_s) && type != u"m.room.encrypted"_s)
        return;
    const nlohmann::json content = event.contains("content") ? event["content"] : nlohmann::json::object();
    const QString sender = platform::json::readString(event, "sender");
    VerificationTranscript::recordToDevice(content, sender, type);
    if (type != u"m.room.encrypted"_s || failures_.size() == 0)
        return;
    const std::optional<OlmDecryptionFailure> failure = failures_.takeNext();
    const QString senderKey = platform::json::readString(content, "sender_key");
    const VerificationTraffic::OlmFacts olm = traffic_->olmFacts(senderKey);
    const std::optional<QString> identityKey = olm.identityKey;
    const bool hasSession = olm.hasSession;
    const OlmEncryptedEventContext context = OlmFailureDiagnostics::inspectEncryptedContent(content, hasSession, identityKey);
    AppLogService::warn(OlmFailureDiagnostics::describeFailure(context.body, failure, hasSession, context.type, context.senderKey),
        {.tag = u"E2EE-OLM-DIAG"_s});
}

} // namespace zv
