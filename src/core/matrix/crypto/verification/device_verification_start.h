#pragma once

#include "core/matrix/crypto/verification/verification_send_guard.h"
#include "platform/async/shared_task.h"
#include "platform/matrix/e2ee/verification.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

// Why a device-verification start failed.
enum class DeviceVerificationStartFailure {
    staleOwner,        // the session changed during the start
    targetUnavailable, // no user, no or our own target, or the target is no known, valid, unblocked device of ours
    olmUnavailable,    // no Olm session with the target, or a send without ciphertext for it was refused
    sendFailed,        // the request was not sent or not accepted
    timeout,           // the start took longer than its limit
};

QString toString(DeviceVerificationStartFailure failure);

// A failed start; its text, "DeviceVerificationStartException(<failure>)", is what the screens show.
class DeviceVerificationStartException : public std::exception
{
public:
    explicit DeviceVerificationStartException(DeviceVerificationStartFailure failure);

    DeviceVerificationStartFailure failure() const { return failure_; }
    QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    DeviceVerificationStartFailure failure_;
    QByteArray text_;
};

// The SAS starter role from the last event a verification handled, in its two SAS comparison states: after
// the peer's accept this side started, after the peer's start it did not; otherwise unchanged.
void syncSasStarterRole(matrix::e2ee::KeyVerification& verification);

// A to-device verification of one of our own devices that this device starts: its request is known to be
// sent before any answer is handled (an answer that arrives meanwhile waits, and is dropped when the send
// failed), and the SAS starter role follows the events actually exchanged.
class DeviceKeyVerification final : public matrix::e2ee::KeyVerification
{
public:
    static std::shared_ptr<DeviceKeyVerification> create(matrix::e2ee::VerificationHost& host, QString deviceId);

    QCoro::Task<void> sendRequest() override;
    QCoro::Task<void> handlePayload(QString type, nlohmann::json content, QString sender) override;
    QCoro::Task<void> continueVerification(QString method, QByteArray qrRaw = {}) override;

    // While the request is being sent.
    bool sendingRequest() const { return requestSend_.isValid() && !requestSend_.isFinished(); }

protected:
    void setState(matrix::e2ee::KeyVerificationState state) override;

private:
    DeviceKeyVerification(matrix::e2ee::VerificationHost& host, QString transactionId, QString deviceId);
    QCoro::Task<bool> sendRequestOnce(std::shared_ptr<std::exception_ptr> failure);

    // True once the request went out, false when its send failed; valid while (and after) it is sent.
    platform::async::SharedTask<bool> requestSend_;
};

// What the start runner does with the verification and the session; filled by the encryption engine.
struct DeviceVerificationStartOps {
    using Verification = std::shared_ptr<matrix::e2ee::KeyVerification>;

    std::function<QCoro::Task<void>()> refreshTarget;
    std::function<bool()> hasTarget;
    std::function<QCoro::Task<bool>()> ensureOlmSession;
    std::function<Verification()> create;
    std::function<std::optional<QString>(const Verification&)> transactionIdOf;
    std::function<QCoro::Task<void>(Verification)> start;
    std::function<void(const Verification&)> registerVerification;
    std::function<QCoro::Task<void>(Verification)> cancel;
    std::function<bool()> isCurrent;
    QString userId;
    QString deviceId;
    // May be unset: the library then never asks for secret storage before sending.
    std::function<bool(const Verification&)> waitsForSecrets;
};

// What a paused start leaves for its continuation: it runs an action (the step that opens secret storage
// and lets the library go on) under the start's binding.
using DeviceVerificationContinuation = std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()> action)>;

// The result of a start: the verification, and the continuation when it paused for secret storage.
struct DeviceVerificationStartResult {
    DeviceVerificationStartOps::Verification verification;
    DeviceVerificationContinuation continuation;
};

// Runs the body with the binding on every request the verification sends meanwhile.
QCoro::Task<void> runWithSendBinding(DeviceVerificationStartOps::Verification verification,
    std::shared_ptr<VerificationSendBinding> binding, std::function<QCoro::Task<void>()> body);

// Starts a verification of ops.deviceId within limit: refreshes the target, makes sure an Olm session with
// it exists, sends the request with the start's binding (so that the request layer refuses a send the target
// cannot read) and requires the server to have accepted one. Fails with DeviceVerificationStartException;
// once the verification exists, a failure it does not map passes unchanged. A failed start cancels its
// verification quietly (nothing goes to the peer).
QCoro::Task<DeviceVerificationStartResult> runDeviceVerificationStart(DeviceVerificationStartOps ops,
    std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace zv
