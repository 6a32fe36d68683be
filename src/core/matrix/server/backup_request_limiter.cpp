#include "core/matrix/server/backup_request_limiter.h"

#include "platform/http/http_error.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// One coroutine waiting for a slot. It lives in that coroutine's frame; the queue and the timers only hold
// weak references, so a frame destroyed while waiting simply drops out.
struct LimiterWaiter {
    enum class Outcome { waiting, admitted, timedOut };

    std::coroutine_handle<> handle;
    Outcome outcome = Outcome::waiting;
};

struct WaitAwaiter {
    LimiterWaiter* waiter;

    bool await_ready() const noexcept { return waiter->outcome != LimiterWaiter::Outcome::waiting; }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { waiter->handle = awaiting; }
    void await_resume() const noexcept {}
};

} // namespace

struct BackupLimiterState {
    int inFlight = 0;
    std::chrono::milliseconds queueDeadline{BackupRequestLimiter::kQueueDeadline};
    std::deque<std::weak_ptr<LimiterWaiter>> waiters;

    // Hands a freed slot to the first waiter still there, else counts it free. The waiter resumes on the next
    // event-loop turn, not inside whoever released the slot (a body's destructor, a failing send).
    static void release(const std::shared_ptr<BackupLimiterState>& state)
    {
        while (!state->waiters.empty()) {
            const std::shared_ptr<LimiterWaiter> next = state->waiters.front().lock();
            state->waiters.pop_front();
            if (!next || next->outcome != LimiterWaiter::Outcome::waiting)
                continue;
            next->outcome = LimiterWaiter::Outcome::admitted;
            QTimer::singleShot(0, [weak = std::weak_ptr<LimiterWaiter>(next), state] {
                if (const auto waiter = weak.lock(); waiter && waiter->handle)
                    waiter->handle.resume();
                else
                    release(state);  // the waiter went away meanwhile: the slot passes on
            });
            return;
        }
        --state->inFlight;
    }

    void forget(const LimiterWaiter* waiter)
    {
        std::erase_if(waiters, [waiter](const std::weak_ptr<LimiterWaiter>& entry) {
            const auto locked = entry.lock();
            return !locked || locked.get() == waiter;
        });
    }
};

BackupRequestLimiter::Slot::Slot(std::shared_ptr<BackupLimiterState> limiter)
    : limiter_(std::move(limiter))
{
}

BackupRequestLimiter::Slot::~Slot()
{
    BackupLimiterState::release(limiter_);
}

BackupRequestLimiter::BackupRequestLimiter(std::chrono::milliseconds queueDeadline)
    : state_(std::make_shared<BackupLimiterState>())
{
    state_->queueDeadline = queueDeadline;
}

BackupRequestLimiter::~BackupRequestLimiter() = default;

QCoro::Task<std::unique_ptr<BackupRequestLimiter::Slot>> BackupRequestLimiter::acquire()
{
    const std::shared_ptr<BackupLimiterState> state = state_;
    if (state->inFlight < kMaxInFlight) {
        ++state->inFlight;
        co_return std::unique_ptr<Slot>(new Slot(state));
    }

    const auto waiter = std::make_shared<LimiterWaiter>();
    state->waiters.push_back(waiter);
    QTimer::singleShot(state->queueDeadline,
        [weak = std::weak_ptr<LimiterWaiter>(waiter), weakState = std::weak_ptr<BackupLimiterState>(state)] {
            const auto timedOut = weak.lock();
            if (!timedOut || timedOut->outcome != LimiterWaiter::Outcome::waiting)
                return;
            timedOut->outcome = LimiterWaiter::Outcome::timedOut;
            if (const auto limiter = weakState.lock())
                limiter->forget(timedOut.get());
            if (timedOut->handle)
                timedOut->handle.resume();
        });
    co_await WaitAwaiter{waiter.get()};

    if (waiter->outcome == LimiterWaiter::Outcome::timedOut)
        throw platform::http::HttpError(
            platform::http::HttpErrorKind::TotalTimeout, {}, {}, u"Backup request queue deadline"_s);
    // Admitted: the slot of the request that woke this one is taken over, the count stays.
    co_return std::unique_ptr<Slot>(new Slot(state));
}

int BackupRequestLimiter::inFlight() const
{
    return state_->inFlight;
}

int BackupRequestLimiter::waiting() const
{
    return static_cast<int>(std::count_if(state_->waiters.begin(), state_->waiters.end(),
        [](const std::weak_ptr<LimiterWaiter>& entry) {
            const auto waiter = entry.lock();
            return waiter && waiter->outcome == LimiterWaiter::Outcome::waiting;
        }));
}

} // namespace zv
