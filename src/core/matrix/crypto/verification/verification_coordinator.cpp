#include "core/matrix/crypto/verification/verification_coordinator.h"

#include "platform/matrix/e2ee/verification.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using matrix::e2ee::KeyVerificationState;

namespace zv {

VerificationCoordinator::~VerificationCoordinator()
{
    *alive_ = false;
}

VerificationCoordinator::VerificationCoordinator(std::shared_ptr<matrix::e2ee::KeyVerification> verification,
    VerificationCoordinatorSteps& steps)
    : verification_(std::move(verification))
    , steps_(steps)
{
}

bool VerificationCoordinator::allowed(Action action) const
{
    if (verification_->isFinished())
        return false;
    if (verification_->lastActivity() + kIdleLimitMs <= steps_.nowMs())
        return false;
    const KeyVerificationState state = verification_->state();
    switch (action) {
    case Action::acceptIncoming: return state == KeyVerificationState::askAccept;
    case Action::chooseSas: return state == KeyVerificationState::askChoice && !emojiChosen_;
    case Action::confirmSas:
    case Action::rejectSas: return state == KeyVerificationState::askSas;
    case Action::confirmQrScan: return state == KeyVerificationState::confirmQRScan;
    case Action::reciprocate: return state == KeyVerificationState::askChoice;
    case Action::openSecretStorage: return state == KeyVerificationState::askSSSS;
    }
    return false;
}

QCoro::Task<void> VerificationCoordinator::runIfAllowed(Action action, std::function<QCoro::Task<void>()> steps)
{
    if (!allowed(action) || inFlight_)
        co_return;
    inFlight_ = action;
    auto alive = alive_;
    std::exception_ptr failure;
    try {
        co_await steps();
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive && inFlight_ == action)
        inFlight_.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> VerificationCoordinator::acceptIncoming()
{
    return runIfAllowed(Action::acceptIncoming, [this]() -> QCoro::Task<void> {
        auto verification = verification_;
        auto& steps = steps_;
        co_await steps.prepareVerificationKeys(verification, std::nullopt);
        co_await verification->acceptVerification();
        if (verification->state() == KeyVerificationState::askChoice && verification->qrCode().isEmpty()
            && steps.clientHasUserId()) {
            try {
                co_await steps.generateQrCode(verification);
            } catch (...) {
                // Without our code the emoji and the scan of the other device's code remain.
            }
        }
        steps.syncSasStarterRole(*verification);
    });
}

QCoro::Task<void> VerificationCoordinator::chooseSas()
{
    return runIfAllowed(Action::chooseSas, [this]() -> QCoro::Task<void> {
        auto verification = verification_;
        auto& steps = steps_;
        auto alive = alive_;
        verification->startedVerification = true;
        co_await verification->continueVerification(u"m.sas.v1"_s);
        verification->startedVerification = true;
        steps.syncSasStarterRole(*verification);
        if (*alive && !verification->isFinished())
            emojiChosen_ = true;
    });
}

QCoro::Task<void> VerificationCoordinator::confirmSas()
{
    return runIfAllowed(Action::confirmSas, [this]() -> QCoro::Task<void> {
        auto verification = verification_;
        auto& steps = steps_;
        steps.syncSasStarterRole(*verification);
        co_await verification->acceptSas();
    });
}

QCoro::Task<void> VerificationCoordinator::rejectSas()
{
    return runIfAllowed(Action::rejectSas, [this]() -> QCoro::Task<void> {
        auto verification = verification_;
        co_await verification->rejectSas();
    });
}

QCoro::Task<void> VerificationCoordinator::confirmQrScan()
{
    return runIfAllowed(Action::confirmQrScan, [this]() -> QCoro::Task<void> {
        auto verification = verification_;
        auto& steps = steps_;
        co_await steps.prepareVerificationKeys(verification, std::nullopt);
        co_await verification->acceptQRScanConfirmation();
        co_await finishQrStep(verification, steps);
    });
}

QCoro::Task<void> VerificationCoordinator::reciprocate(MatrixQrPayload payload)
{
    return runIfAllowed(Action::reciprocate, [this, payload]() -> QCoro::Task<void> {
        auto verification = verification_;
        auto& steps = steps_;
        QByteArray bytes = MatrixQrPayload::normalizeScannerBytes(payload.bytes());
        co_await steps.prepareVerificationKeys(verification, bytes);
        co_await verification->continueVerification(u"m.reciprocate.v1"_s, bytes);
        co_await finishQrStep(verification, steps);
    });
}

// After our code was confirmed or theirs reciprocated: secret storage is skipped when asked for, and a
// succeeded QR verification is completed.
QCoro::Task<void> VerificationCoordinator::finishQrStep(Verification verification, VerificationCoordinatorSteps& steps)
{
    if (verification->state() == KeyVerificationState::askSSSS) {
        try {
            co_await steps.secretStorageStep(verification, std::nullopt, true);
        } catch (...) {
            // The verification itself stands; the secrets come later or not at all.
        }
    }
    const KeyVerificationState state = verification->state();
    if (state == KeyVerificationState::showQRSuccess || state == KeyVerificationState::done)
        co_await steps.finalizeQrVerification(verification);
}

QCoro::Task<void> VerificationCoordinator::openSecretStorage(std::optional<QString> recoveryKey, bool skip)
{
    if (skip && recoveryKey)
        throw std::invalid_argument("skip and recoveryKey cannot be used together");
    if (!skip && (!recoveryKey || recoveryKey->isEmpty()))
        co_return;
    // Made into a task before it is awaited: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    auto opening = runIfAllowed(Action::openSecretStorage, [this, recoveryKey, skip]() -> QCoro::Task<void> {
        auto verification = verification_;
        auto& steps = steps_;
        auto starting = steps.continueDeviceVerificationStart(verification,
            [&steps, verification, recoveryKey, skip]() { return steps.secretStorageStep(verification, recoveryKey, skip); });
        co_await std::move(starting);
    });
    co_await std::move(opening);
}

QCoro::Task<void> VerificationCoordinator::cancel()
{
    auto verification = verification_;
    if (verification->isFinished())
        co_return;
    co_await verification->cancel(u"m.user"_s);
}

} // namespace zv
