#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace zv {

// A call waiting to run; destroying it cancels the call.
class ScheduledCall
{
public:
    virtual ~ScheduledCall() = default;
};

// The time and the timers of the reminders. The running process stands in for the operating system's
// notification scheduler: a reminder is a timer of the event loop, so it fires only while the app runs.
class ReminderClock
{
public:
    virtual ~ReminderClock() = default;

    virtual QDateTime now() const = 0;
    // Runs `call` once on the event loop after `delay` (at once for a delay of zero or less).
    virtual std::unique_ptr<ScheduledCall> runAfter(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};

// The system clock and event-loop timers. Delays of any length are honoured: a timer that cannot wait that
// long waits in steps.
class SystemReminderClock final : public ReminderClock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ScheduledCall> runAfter(std::chrono::milliseconds delay, std::function<void()> call) override;
};

} // namespace zv
