#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace matrix::e2ee {
class KeyVerification;
}

namespace zv {

class E2EENotifier;
class VerificationCoordinatorSteps;

// What the verification screens use of the encryption engine, with their timings.
struct VerificationScreenEngine
{
    // The engine's side of every coordinator; also the clock of the verification's activity.
    VerificationCoordinatorSteps* steps = nullptr;
    // Starts verifying one of the user's own devices; none when the start failed.
    std::function<QCoro::Task<std::shared_ptr<matrix::e2ee::KeyVerification>>(QString deviceId)> start;
    // Looks for an expiry or cancellation that came without an update.
    int pollIntervalMs = 400;
    // Without an answer in the waiting phase this long, the waiting view gives the long hint.
    int waitingPeerMs = 30'000;

    // The engine behind the account's encryption state holder; a start goes through the holder, which shows
    // it as loading and keeps its failure text. A start after the holder is gone gives none.
    static VerificationScreenEngine ofNotifier(E2EENotifier& notifier);
};

} // namespace zv
