#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace zv::platform::async {

// Raised by withTimeout when the time limit passes before the work ends.
class TimeoutError : public std::runtime_error
{
public:
    explicit TimeoutError(std::chrono::milliseconds limit);

    std::chrono::milliseconds limit() const noexcept { return limit_; }

private:
    std::chrono::milliseconds limit_;
};

namespace detail {

// The work and the timer race to wake the one coroutine waiting in withTimeout.
template <class T>
struct TimeoutRace {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool settled = false;
    bool expired = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void wake()
    {
        if (auto next = std::exchange(waiter, {}))
            next.resume();
    }
};

template <class T>
class TimeoutAwaiter
{
public:
    explicit TimeoutAwaiter(TimeoutRace<T>& race) noexcept
        : race_(&race)
    {
    }
    TimeoutAwaiter(TimeoutAwaiter&& other) noexcept
        : race_(std::exchange(other.race_, nullptr))
    {
    }
    TimeoutAwaiter& operator=(TimeoutAwaiter&&) = delete;
    // A frame destroyed while suspended here must not be resumed by whichever side finishes later.
    ~TimeoutAwaiter()
    {
        if (race_)
            race_->waiter = {};
    }

    bool await_ready() const noexcept { return race_->settled || race_->expired; }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { race_->waiter = awaiting; }
    void await_resume() const noexcept {}

private:
    TimeoutRace<T>* race_;
};

// Runs detached; it keeps the race alive until the work ends, so a late outcome lands in memory that is
// still there and is dropped with it.
template <class T>
QCoro::Task<void> settleRace(std::shared_ptr<TimeoutRace<T>> race, QCoro::Task<T> work)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            race->value.emplace();
        } else {
            race->value.emplace(co_await std::move(work));
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->settled = true;
    race->wake();
}

} // namespace detail

// Awaits `work` for at most `limit`. When the limit passes first this throws TimeoutError; otherwise it gives
// the work's value or rethrows its exception.
//
// A QCoro task cannot be cancelled: after a time-out the work keeps running to its end, and its value or
// exception is then dropped. Work that must stop (a network request) needs its own abort, for example
// QNetworkReply::abort() or a transfer time-out on the request. Use on the thread whose event loop runs the work.
template <class T>
QCoro::Task<T> withTimeout(QCoro::Task<T> work, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<detail::TimeoutRace<T>>();
    detail::settleRace(race, std::move(work));
    if (!race->settled) {
        QTimer timer;
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early: a limit is a promise of at least that long.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [r = race.get()] {
            r->expired = true;
            r->wake();
        });
        timer.start(limit);
        co_await detail::TimeoutAwaiter<T>(*race);
    }
    if (!race->settled)
        throw TimeoutError(limit);
    if (race->error)
        std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*race->value);
}

} // namespace zv::platform::async
