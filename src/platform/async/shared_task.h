#pragma once

#include <QCoro/QCoroTask>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace zv::platform::async {

namespace detail {

// One coroutine suspended on a shared outcome. It lives inside that coroutine's frame (it is the awaiter),
// so when the frame is destroyed before the outcome is ready it unlinks itself and is never resumed.
struct SharedWaiter {
    std::coroutine_handle<> handle;
    bool queued = false;
};

template <class T>
class SharedOutcome
{
public:
    bool finished() const noexcept { return finished_; }

    void wait(SharedWaiter* waiter)
    {
        waiter->queued = true;
        waiters_.push_back(waiter);
    }

    void forget(SharedWaiter* waiter) noexcept
    {
        waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
        waiter->queued = false;
    }

    template <class... V>
    void setValue(V&&... value)
    {
        value_.emplace(std::forward<V>(value)...);
    }

    void setError(std::exception_ptr error) noexcept { error_ = std::move(error); }

    // Resumes the waiters one at a time, in the order they came: a resumed coroutine may destroy another
    // waiter's frame, which then leaves the queue before its turn.
    void finish()
    {
        finished_ = true;
        while (!waiters_.empty()) {
            SharedWaiter* next = waiters_.front();
            waiters_.pop_front();
            next->queued = false;
            next->handle.resume();
        }
    }

    auto result() const
    {
        if (error_)
            std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<T>)
            return T(*value_);
    }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool finished_ = false;
    std::optional<Stored> value_;
    std::exception_ptr error_;
    std::deque<SharedWaiter*> waiters_;
};

} // namespace detail

// A pending result that many may await. The work starts once, when the SharedTask is made from it, and every
// `co_await` gets the same outcome, whether it came before or after the work ended: its own copy of the value,
// or the work's exception rethrown. Copies of a SharedTask share one outcome, and the outcome lives as long as
// anyone awaits it, so the owner may go away while others still wait.
//
// Use it on one thread, the one whose event loop drives the work. A service that initialises once however many
// callers ask:
//
//     QCoro::Task<void> RoomDirectory::initialize()
//     {
//         if (!initialized_.isValid())
//             initialized_ = SharedTask<void>(loadFromDisk());
//         co_await initialized_;
//     }
template <class T = void>
class SharedTask
{
    static_assert(std::is_void_v<T> || std::is_copy_constructible_v<T>,
        "every awaiter gets its own copy of the value");

public:
    // An empty SharedTask: no work, isValid() is false, awaiting it throws std::logic_error.
    SharedTask() = default;

    explicit SharedTask(QCoro::Task<T> work)
        : outcome_(std::make_shared<detail::SharedOutcome<T>>())
    {
        settle(outcome_, std::move(work));
    }

    bool isValid() const noexcept { return outcome_ != nullptr; }
    bool isFinished() const noexcept { return outcome_ && outcome_->finished(); }

    auto operator co_await() const noexcept { return Awaiter(outcome_); }

private:
    using Outcome = detail::SharedOutcome<T>;

    class Awaiter : private detail::SharedWaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<Outcome> outcome) noexcept
            : outcome_(std::move(outcome))
        {
        }
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter()
        {
            if (queued)
                outcome_->forget(this);
        }

        bool await_ready() const noexcept { return !outcome_ || outcome_->finished(); }

        void await_suspend(std::coroutine_handle<> awaiting)
        {
            handle = awaiting;
            outcome_->wait(this);
        }

        auto await_resume() const
        {
            if (!outcome_)
                throw std::logic_error("awaited an empty SharedTask");
            return outcome_->result();
        }

    private:
        std::shared_ptr<Outcome> outcome_;
    };

    // Runs detached: its frame holds the work and the outcome until the work ends, then frees itself.
    static QCoro::Task<void> settle(std::shared_ptr<Outcome> outcome, QCoro::Task<T> work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                outcome->setValue();
            } else {
                outcome->setValue(co_await std::move(work));
            }
        } catch (...) {
            outcome->setError(std::current_exception());
        }
        outcome->finish();
    }

    std::shared_ptr<Outcome> outcome_;
};

} // namespace zv::platform::async
