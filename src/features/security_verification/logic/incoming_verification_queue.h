#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}
namespace matrix::e2ee {
class KeyVerification;
}

namespace zv {

enum class EnqueueResult { queued, duplicate, overflow };

// One incoming request with the session it arrived in.
struct QueuedVerification
{
    std::shared_ptr<matrix::e2ee::KeyVerification> request;
    matrix::Client* client = nullptr;  // which client it came for: compared, never called
    QPointer<QObject> clientAlive;     // that client's object, noticed when it goes
    std::optional<QString> userId;
    qint64 generation = 0;
};

// The requests of other devices waiting for their dialog: at most one active (its dialog open, or accepted
// and still running) and at most three waiting, oldest first. A request beyond that is cancelled with
// "m.timeout" so that the other device learns it was not taken.
class IncomingVerificationQueue
{
public:
    static constexpr int maximumPending = 3;

    EnqueueResult enqueue(QueuedVerification entry);
    // The number of waiting entries removed; the active one stays.
    int clearPending();
    // Puts the active entry back at the head of the waiting ones.
    void requeueFront();
    // Makes the head of the waiting entries the active one; false when none waits.
    bool activateNext();
    void clearActive() { active_.reset(); }

    const std::optional<QueuedVerification>& active() const { return active_; }
    const std::deque<QueuedVerification>& pending() const { return pending_; }

    // Whether two requests are the same: the same object, or the same transaction.
    static bool isSame(const std::shared_ptr<matrix::e2ee::KeyVerification>& a,
        const std::shared_ptr<matrix::e2ee::KeyVerification>& b);

private:
    std::optional<QueuedVerification> active_;
    std::deque<QueuedVerification> pending_;
};

} // namespace zv
