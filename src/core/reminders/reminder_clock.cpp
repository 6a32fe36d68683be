#include "core/reminders/reminder_clock.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

namespace zv {

namespace {

// QTimer counts in int milliseconds (under 25 days); longer waits are cut into steps of a day, each step
// checking how long is left against a monotonic deadline.
constexpr std::chrono::milliseconds kLongestStep = std::chrono::hours(24);

class SteppedTimer final : public ScheduledCall
{
public:
    SteppedTimer(std::chrono::milliseconds delay, std::function<void()> call)
        : deadline_(std::max<qint64>(0, delay.count()), Qt::PreciseTimer)
        , call_(std::move(call))
    {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] { step(); });
        arm();
    }

    // The owner may drop the call from inside it, that is while the timer emits: the timer goes later.
    ~SteppedTimer() override
    {
        timer_->stop();
        QObject::disconnect(timer_, nullptr, nullptr, nullptr);
        timer_->deleteLater();
    }

private:
    void arm()
    {
        const auto left = std::chrono::milliseconds(std::max<qint64>(0, deadline_.remainingTime()));
        timer_->start(std::min(left, kLongestStep));
    }

    void step()
    {
        if (deadline_.remainingTime() > 0) {
            arm();
            return;
        }
        // The call may destroy this object (its owner forgets the timer when the reminder fires).
        auto call = std::move(call_);
        call();
    }

    QDeadlineTimer deadline_;
    std::function<void()> call_;
    QTimer* timer_ = new QTimer;
};

} // namespace

QDateTime SystemReminderClock::now() const
{
    return QDateTime::currentDateTime();
}

std::unique_ptr<ScheduledCall> SystemReminderClock::runAfter(std::chrono::milliseconds delay, std::function<void()> call)
{
    return std::make_unique<SteppedTimer>(delay, std::move(call));
}

} // namespace zv
