#pragma once

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zv {

// A pending single-shot callback of a RoomServiceClock. Destroying the handle cancels the callback.
class RoomServiceTimer
{
public:
    virtual ~RoomServiceTimer() = default;
    virtual void cancel() = 0;
    // Still waiting to fire (not fired, not cancelled).
    virtual bool isActive() const = 0;
};

// The time source and the timers of the room service and its components, so that tests and benchmarks can
// drive time themselves. Main thread only.
class RoomServiceClock
{
public:
    virtual ~RoomServiceClock() = default;
    virtual QDateTime now() const = 0;
    // Calls `callback` once, `delay` from now, unless the returned handle is cancelled or destroyed first.
    virtual std::unique_ptr<RoomServiceTimer> startTimer(std::chrono::milliseconds delay,
        std::function<void()> callback) = 0;
};

// The wall clock and QTimer.
class SystemRoomServiceClock final : public RoomServiceClock
{
public:
    QDateTime now() const override;
    std::unique_ptr<RoomServiceTimer> startTimer(std::chrono::milliseconds delay,
        std::function<void()> callback) override;
};

// A clock that moves only when told to: advance() fires the timers that fall due, in the order of their due
// time (then of their start), each at its due time.
class ManualRoomServiceClock final : public RoomServiceClock
{
public:
    explicit ManualRoomServiceClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    ~ManualRoomServiceClock() override;

    QDateTime now() const override { return now_; }
    std::unique_ptr<RoomServiceTimer> startTimer(std::chrono::milliseconds delay,
        std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    // Timers still waiting.
    int pendingTimers() const;

private:
    struct Entry;
    class Handle;

    QDateTime now_;
    quint64 nextSequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// `co_await ClockDelay{clock, delay}` resumes the coroutine `delay` later on that clock. A coroutine destroyed
// meanwhile cancels the wait.
struct ClockDelay
{
    RoomServiceClock& clock;
    std::chrono::milliseconds delay;
    std::unique_ptr<RoomServiceTimer> timer = {};

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer = clock.startTimer(delay, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// Work raced against a time limit on a clock, for the one coroutine that awaits it: finish() ends the wait (the
// work's end, or the limit's timer setting timedOut first); a second finish() does nothing, so whichever comes
// later is dropped. The work records its failure in `error` while the wait has not finished.
struct LimitedWait
{
    bool finished = false;
    bool timedOut = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    std::unique_ptr<RoomServiceTimer> limit;

    void finish()
    {
        if (finished)
            return;
        finished = true;
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }

    struct Awaiter
    {
        LimitedWait& wait;
        bool await_ready() const noexcept { return wait.finished; }
        void await_suspend(std::coroutine_handle<> handle) { wait.waiter = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }
};

} // namespace zv
