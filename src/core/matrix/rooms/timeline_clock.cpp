#include "core/matrix/rooms/timeline_clock.h"

#include <QTimer>

namespace zv {

namespace {

class QtTimer final : public TimelineClock::Timer
{
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> fire)
        : fire_(std::move(fire))
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may destroy this timer; keep what it needs on the stack.
            auto fire = fire_;
            fire();
        });
        timer_.start(delay);
    }
    bool isActive() const override { return timer_.isActive(); }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

class SystemClock final : public TimelineClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(delay, std::move(fire));
    }
};

} // namespace

std::shared_ptr<TimelineClock> TimelineClock::system()
{
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace zv
