#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace zv {

struct BackupLimiterState;

// Lets at most 4 key-backup fetches of single rooms or sessions run at once; the others wait first in, first
// out, each at most the queue deadline. One per session request layer; main thread only.
class BackupRequestLimiter
{
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr std::chrono::seconds kQueueDeadline{30};

    // A place among the requests in flight, held from admission until it is destroyed (when the response body
    // has ended, failed or been cancelled, or the send failed). Destroying it admits the first waiter.
    class Slot
    {
    public:
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        friend class BackupRequestLimiter;
        explicit Slot(std::shared_ptr<BackupLimiterState> limiter);
        std::shared_ptr<BackupLimiterState> limiter_;
    };

    explicit BackupRequestLimiter(std::chrono::milliseconds queueDeadline = kQueueDeadline);
    ~BackupRequestLimiter();
    BackupRequestLimiter(const BackupRequestLimiter&) = delete;
    BackupRequestLimiter& operator=(const BackupRequestLimiter&) = delete;

    // A slot, at once when one is free, else after the requests ahead have gone. A waiter still queued after
    // the deadline fails with HttpError (timeout-total) "Backup request queue deadline" and gets no slot.
    // A waiter whose coroutine is destroyed leaves the queue; a slot handed to it passes on.
    QCoro::Task<std::unique_ptr<Slot>> acquire();

    int inFlight() const;
    int waiting() const;

private:
    std::shared_ptr<BackupLimiterState> state_;
};

} // namespace zv
