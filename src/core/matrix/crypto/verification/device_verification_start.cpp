#include "core/matrix/crypto/verification/device_verification_start.h"

#include "platform/async/timeout.h"

using namespace Qt::StringLiterals;
using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;

namespace zv {

namespace {

using Clock = std::chrono::steady_clock;
using Verification = DeviceVerificationStartOps::Verification;

constexpr auto kContinuationLimit = std::chrono::seconds(20);

[[noreturn]] void failWith(DeviceVerificationStartFailure failure)
{
    throw DeviceVerificationStartException(failure);
}

std::chrono::milliseconds remainingUntil(Clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// A wait of the start, within what is left of its time; running out is a time-out of the start.
QCoro::Task<void> boundedWait(QCoro::Task<void> work, Clock::time_point deadline)
{
    const auto left = remainingUntil(deadline);
    if (left.count() <= 0)
        failWith(DeviceVerificationStartFailure::timeout);
    try {
        co_await platform::async::withTimeout(std::move(work), left);
    } catch (const platform::async::TimeoutError&) {
        failWith(DeviceVerificationStartFailure::timeout);
    }
}

QCoro::Task<bool> boundedWait(QCoro::Task<bool> work, Clock::time_point deadline)
{
    const auto left = remainingUntil(deadline);
    if (left.count() <= 0)
        failWith(DeviceVerificationStartFailure::timeout);
    bool result = false;
    try {
        result = co_await platform::async::withTimeout(std::move(work), left);
    } catch (const platform::async::TimeoutError&) {
        failWith(DeviceVerificationStartFailure::timeout);
    }
    co_return result;
}

// Cancels without telling the peer; a failure of the cancel changes nothing for the caller.
QCoro::Task<void> cancelQuietly(DeviceVerificationStartOps ops, Verification verification)
{
    try {
        auto cancelling = ops.cancel(verification);
        co_await std::move(cancelling);
    } catch (...) {
    }
}

bool isSasComparison(KeyVerificationState state)
{
    return state == KeyVerificationState::askSas || state == KeyVerificationState::waitingSas;
}

void applyStarterRule(KeyVerification& verification, KeyVerificationState state)
{
    if (!isSasComparison(state))
        return;
    const QString last = verification.lastStep();
    if (last == u"m.key.verification.accept"_s)
        verification.startedVerification = true;
    else if (last == u"m.key.verification.start"_s)
        verification.startedVerification = false;
}

QCoro::Task<void> continuePausedStart(DeviceVerificationStartOps ops, Verification verification,
    std::shared_ptr<VerificationSendBinding> binding, std::function<QCoro::Task<void>()> action)
{
    binding->sendAccepted = false;
    binding->resumed = true;
    bool went = false;
    try {
        if (ops.isCurrent()) {
            co_await platform::async::withTimeout(ops.refreshTarget(), kContinuationLimit);
            if (ops.isCurrent() && ops.hasTarget()) {
                auto acting = runWithSendBinding(verification, binding, action);
                co_await platform::async::withTimeout(std::move(acting), kContinuationLimit);
                went = ops.isCurrent() && binding->sendAccepted;
            }
        }
    } catch (...) {
        went = false;
    }
    binding->resumed = false;
    if (!went) {
        binding->active = false;
        co_await cancelQuietly(ops, verification);
        failWith(DeviceVerificationStartFailure::sendFailed);
    }
}

} // namespace

QString toString(DeviceVerificationStartFailure failure)
{
    switch (failure) {
    case DeviceVerificationStartFailure::staleOwner: return u"staleOwner"_s;
    case DeviceVerificationStartFailure::targetUnavailable: return u"targetUnavailable"_s;
    case DeviceVerificationStartFailure::olmUnavailable: return u"olmUnavailable"_s;
    case DeviceVerificationStartFailure::sendFailed: return u"sendFailed"_s;
    case DeviceVerificationStartFailure::timeout: return u"timeout"_s;
    }
    return {};
}

DeviceVerificationStartException::DeviceVerificationStartException(DeviceVerificationStartFailure failure)
    : failure_(failure)
    , text_(toString().toUtf8())
{
}

QString DeviceVerificationStartException::toString() const
{
    return u"DeviceVerificationStartException("_s + zv::toString(failure_) + u')';
}

void syncSasStarterRole(KeyVerification& verification)
{
    applyStarterRule(verification, verification.state());
}

// ---- DeviceKeyVerification

std::shared_ptr<DeviceKeyVerification> DeviceKeyVerification::create(matrix::e2ee::VerificationHost& host,
    QString deviceId)
{
    const QString transactionId = QString::fromLatin1(host.randomBytes(16).toHex());
    return std::shared_ptr<DeviceKeyVerification>(new DeviceKeyVerification(host, transactionId, std::move(deviceId)));
}

DeviceKeyVerification::DeviceKeyVerification(matrix::e2ee::VerificationHost& host, QString transactionId,
    QString deviceId)
    : KeyVerification(host, std::move(transactionId), std::move(deviceId), true)
{
}

QCoro::Task<bool> DeviceKeyVerification::sendRequestOnce(std::shared_ptr<std::exception_ptr> failure)
{
    try {
        co_await KeyVerification::sendRequest();
    } catch (...) {
        *failure = std::current_exception();
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> DeviceKeyVerification::sendRequest()
{
    auto failure = std::make_shared<std::exception_ptr>();
    auto sending = platform::async::SharedTask<bool>(sendRequestOnce(failure));
    requestSend_ = sending;
    bool sent = co_await sending;
    // A later request send replaces the signal; only this one's is cleared here.
    if (requestSend_.isValid() && requestSend_.isFinished())
        requestSend_ = {};
    if (!sent)
        std::rethrow_exception(*failure);
}

QCoro::Task<void> DeviceKeyVerification::handlePayload(QString type, nlohmann::json content, QString sender)
{
    if (requestSend_.isValid()) {
        auto sending = requestSend_;
        bool sent = co_await sending;
        if (!sent)
            co_return; // an answer to a request that never went out
    }
    if (isFinished() || canceled())
        co_return;
    // The library never waits for secret storage before its request, so a done needs no skipped step here.
    if (type == u"m.key.verification.accept"_s)
        startedVerification = true;
    co_await KeyVerification::handlePayload(type, std::move(content), sender);
    syncSasStarterRole(*this);
}

QCoro::Task<void> DeviceKeyVerification::continueVerification(QString method, QByteArray qrRaw)
{
    if (method == u"m.sas.v1"_s)
        startedVerification = true;
    co_await KeyVerification::continueVerification(method, qrRaw);
    syncSasStarterRole(*this);
}

void DeviceKeyVerification::setState(KeyVerificationState state)
{
    applyStarterRule(*this, state);
    KeyVerification::setState(state);
}

// ---- the start

QCoro::Task<void> runWithSendBinding(Verification verification, std::shared_ptr<VerificationSendBinding> binding,
    std::function<QCoro::Task<void>()> body)
{
    const QVariant previous = verification->requestContext;
    verification->requestContext = BoundVerificationSendGuard::contextFor(binding);
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    verification->requestContext = previous;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<DeviceVerificationStartResult> runDeviceVerificationStart(DeviceVerificationStartOps ops,
    std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    Verification verification;
    std::shared_ptr<VerificationSendBinding> binding;
    try {
        if (!ops.isCurrent())
            failWith(DeviceVerificationStartFailure::staleOwner);
        co_await boundedWait(ops.refreshTarget(), deadline);
        if (!ops.isCurrent())
            failWith(DeviceVerificationStartFailure::staleOwner);
        if (!ops.hasTarget())
            failWith(DeviceVerificationStartFailure::targetUnavailable);
        bool olm = co_await boundedWait(ops.ensureOlmSession(), deadline);
        if (!ops.isCurrent())
            failWith(DeviceVerificationStartFailure::staleOwner);
        if (!olm || !ops.hasTarget())
            failWith(DeviceVerificationStartFailure::olmUnavailable);
        verification = ops.create();
        binding = std::make_shared<VerificationSendBinding>();
        binding->userId = ops.userId;
        binding->deviceId = ops.deviceId;
        binding->isCurrent = ops.isCurrent;
    } catch (const DeviceVerificationStartException&) {
        throw;
    } catch (...) {
        failWith(DeviceVerificationStartFailure::sendFailed);
    }

    // From here on the verification exists: a failure cancels it quietly.
    std::optional<DeviceVerificationStartFailure> failure;
    auto startOne = ops.start;
    auto starting = runWithSendBinding(verification, binding, [startOne, verification] { return startOne(verification); });
    if (const auto id = ops.transactionIdOf(verification); id && !id->isEmpty())
        ops.registerVerification(verification);
    try {
        co_await boundedWait(std::move(starting), deadline);
    } catch (const DeviceVerificationStartException& refused) {
        failure = refused.failure();
    } catch (const VerificationSendRejected&) {
        failure = DeviceVerificationStartFailure::olmUnavailable;
    } catch (...) {
        failure = DeviceVerificationStartFailure::sendFailed;
    }
    if (!failure && !ops.isCurrent())
        failure = DeviceVerificationStartFailure::staleOwner;
    if (!failure) {
        const auto id = ops.transactionIdOf(verification);
        if (!id || id->isEmpty())
            failure = DeviceVerificationStartFailure::sendFailed;
    }
    const bool paused = ops.waitsForSecrets && ops.waitsForSecrets(verification);
    if (!failure && !binding->sendAccepted && !paused)
        failure = DeviceVerificationStartFailure::sendFailed;
    if (failure) {
        binding->active = false;
        co_await cancelQuietly(ops, verification);
        failWith(*failure);
    }

    ops.registerVerification(verification);
    DeviceVerificationStartResult result;
    result.verification = verification;
    if (paused) {
        result.continuation = [ops, verification, binding](std::function<QCoro::Task<void>()> action) {
            return continuePausedStart(ops, verification, binding, std::move(action));
        };
    }
    co_return result;
}

} // namespace zv
