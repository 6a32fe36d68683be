#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace zv {

// The time and the one-shot timers of the timeline rebuilds and the key recovery. The app uses the system
// clock with Qt timers; tests drive a manual clock so that windows, throttles and back-offs run without waiting.
class TimelineClock
{
public:
    // A started one-shot timer; destroying it cancels it.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        virtual bool isActive() const = 0;
        virtual void cancel() = 0;
    };

    virtual ~TimelineClock() = default;
    virtual QDateTime now() const = 0;
    // Calls `fire` once after `delay` on the main thread, unless the timer is cancelled or destroyed first.
    virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // The system clock with QTimer.
    static std::shared_ptr<TimelineClock> system();
};

} // namespace zv
