#pragma once

#include "core/matrix/rooms/room_service_clock.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace zv {

// When a room's timeline is rebuilt: 60 ms after the first request of a burst (later requests inside the
// window change nothing), or at once for an immediate request, which cancels the pending window. Rooms without
// an open timeline are never rebuilt. Main thread only.
class TimelineEmissionScheduler
{
public:
    static constexpr std::chrono::milliseconds kWindow{60};

    using RoomTest = std::function<bool(const QString& roomId)>;
    using Pass = std::function<void(const QString& roomId)>;

    TimelineEmissionScheduler(std::shared_ptr<RoomServiceClock> clock, RoomTest hasOpenTimeline, Pass pass);

    void request(const QString& roomId, bool immediate = false);
    bool isPending(const QString& roomId) const;
    // Cancels every pending window.
    void cancelAll();
    // Cancels the room's pending window.
    void cancel(const QString& roomId);

private:
    std::shared_ptr<RoomServiceClock> clock_;
    RoomTest hasOpenTimeline_;
    Pass pass_;
    QHash<QString, std::shared_ptr<RoomServiceTimer>> timers_;
};

} // namespace zv
