#pragma once

#include "core/matrix/crypto/verification/matrix_qr_payload.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace matrix::e2ee {
class KeyVerification;
}

namespace zv {

// The steps of a verification's user actions that the encryption service runs around the verification
// object: key preparation and QR completion, the SAS starter role, the secret-storage step and a paused
// verification start, and generating our own QR code. Implemented by the encryption service.
class VerificationCoordinatorSteps
{
public:
    using Verification = std::shared_ptr<matrix::e2ee::KeyVerification>;

    virtual ~VerificationCoordinatorSteps() = default;

    // Never fail.
    virtual QCoro::Task<void> prepareVerificationKeys(Verification verification,
        std::optional<QByteArray> scannedQrBytes) = 0;
    virtual QCoro::Task<void> finalizeQrVerification(Verification verification) = 0;
    virtual void syncSasStarterRole(matrix::e2ee::KeyVerification& verification) = 0;
    // Runs the action through a paused start of this verification, or alone without one.
    virtual QCoro::Task<void> continueDeviceVerificationStart(Verification verification,
        std::function<QCoro::Task<void>()> action) = 0;
    // The library's secret-storage step: unlock with the recovery key and cache the secrets, or skip it.
    virtual QCoro::Task<void> secretStorageStep(Verification verification, std::optional<QString> recoveryKey,
        bool skip) = 0;
    // Whether the current client has a user id, and the library's generation of our QR code for the
    // verification, which keeps it.
    virtual bool clientHasUserId() const = 0;
    virtual QCoro::Task<void> generateQrCode(Verification verification) = 0;
    // Milliseconds since the epoch, the clock of the verification's last activity.
    virtual qint64 nowMs() const = 0;
};

// The gate of one verification's user actions: each runs only in the state where it makes sense, only while
// the verification is neither finished nor idle for 600 s, and never while another action of this coordinator
// runs. A refused action completes at once and does nothing; a failing step reaches the caller, after the
// coordinator is idle again. Main thread only; lives as long as the screen that made it.
class VerificationCoordinator
{
public:
    static constexpr qint64 kIdleLimitMs = 600'000;

    VerificationCoordinator(std::shared_ptr<matrix::e2ee::KeyVerification> verification,
        VerificationCoordinatorSteps& steps);
    ~VerificationCoordinator();
    VerificationCoordinator(const VerificationCoordinator&) = delete;
    VerificationCoordinator& operator=(const VerificationCoordinator&) = delete;

    QCoro::Task<void> acceptIncoming();
    QCoro::Task<void> chooseSas();
    QCoro::Task<void> confirmSas();
    QCoro::Task<void> rejectSas();
    QCoro::Task<void> confirmQrScan();
    QCoro::Task<void> reciprocate(MatrixQrPayload payload);
    // skip with a recovery key (even an empty one) throws std::invalid_argument; without skip and without a
    // non-empty key it does nothing.
    QCoro::Task<void> openSecretStorage(std::optional<QString> recoveryKey = std::nullopt, bool skip = false);
    // Any state but done and failed; neither gated nor locked.
    QCoro::Task<void> cancel();

    const std::shared_ptr<matrix::e2ee::KeyVerification>& verification() const { return verification_; }
    bool isBusy() const { return inFlight_.has_value(); }

private:
    enum class Action { acceptIncoming, chooseSas, confirmSas, rejectSas, confirmQrScan, reciprocate, openSecretStorage };

    bool allowed(Action action) const;
    QCoro::Task<void> runIfAllowed(Action action, std::function<QCoro::Task<void>()> steps);
    using Verification = VerificationCoordinatorSteps::Verification;
    static QCoro::Task<void> finishQrStep(Verification verification, VerificationCoordinatorSteps& steps);

    std::shared_ptr<matrix::e2ee::KeyVerification> verification_;
    VerificationCoordinatorSteps& steps_;
    std::optional<Action> inFlight_;
    bool emojiChosen_ = false;
    // Actions that finish after the coordinator is gone leave its state alone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
