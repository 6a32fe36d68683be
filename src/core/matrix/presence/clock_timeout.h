#pragma once

#include "core/matrix/rooms/room_service_clock.h"
#include "platform/async/timeout.h"

#include <chrono>
#include <memory>

namespace zv {

// platform::async::withTimeout on a RoomServiceClock, so that tests drive the limit: the work's outcome, or
// platform::async::TimeoutError once `limit` passed on the clock first (the work then runs on, unheard).
template <class T>
QCoro::Task<T> withClockTimeout(QCoro::Task<T> work, RoomServiceClock& clock, std::chrono::milliseconds limit)
{
    namespace detail = platform::async::detail;
    auto race = std::make_shared<detail::TimeoutRace<T>>();
    detail::settleRace(race, std::move(work));
    if (!race->settled) {
        const std::unique_ptr<RoomServiceTimer> timer = clock.startTimer(limit, [r = race.get()] {
            r->expired = true;
            r->wake();
        });
        co_await detail::TimeoutAwaiter<T>(*race);
    }
    if (!race->settled)
        throw platform::async::TimeoutError(limit);
    if (race->error)
        std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*race->value);
}

} // namespace zv
