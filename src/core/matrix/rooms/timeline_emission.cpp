#include "core/matrix/rooms/timeline_emission.h"

namespace zv {

TimelineEmissionScheduler::TimelineEmissionScheduler(std::shared_ptr<RoomServiceClock> clock, RoomTest hasOpenTimeline,
    Pass pass)
    : clock_(std::move(clock))
    , hasOpenTimeline_(std::move(hasOpenTimeline))
    , pass_(std::move(pass))
{
}

void TimelineEmissionScheduler::request(const QString& roomId, bool immediate)
{
    if (!hasOpenTimeline_(roomId))
        return;
    if (immediate) {
        if (auto timer = timers_.take(roomId))
            timer->cancel();
        pass_(roomId);
        return;
    }
    const auto existing = timers_.constFind(roomId);
    if (existing != timers_.cend() && *existing && (*existing)->isActive())
        return;
    timers_.insert(roomId, clock_->startTimer(kWindow, [this, roomId] {
        // The timer stays in the table (inactive) until the next request replaces it.
        if (hasOpenTimeline_(roomId))
            pass_(roomId);
    }));
}

bool TimelineEmissionScheduler::isPending(const QString& roomId) const
{
    const auto it = timers_.constFind(roomId);
    return it != timers_.cend() && *it && (*it)->isActive();
}

void TimelineEmissionScheduler::cancel(const QString& roomId)
{
    if (const auto timer = timers_.take(roomId))
        timer->cancel();
}

void TimelineEmissionScheduler::cancelAll()
{
    for (auto& timer : timers_) {
        if (timer)
            timer->cancel();
    }
    timers_.clear();
}

} // namespace zv
