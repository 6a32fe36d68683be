#pragma once

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace zv::sign_on {

// A result that is set once and awaited by one coroutine. The waiter is resumed from the event loop, never
// from inside set(), so whoever sets it finishes its own work first. Copies share the one result, and it
// lives as long as a copy or the waiter does, so the object that sets it may go away while someone waits.
template <class T>
class OneShot
{
public:
    bool isSet() const { return state_->value.has_value(); }
    const std::optional<T>& value() const { return state_->value; }

    // Later calls change nothing.
    void set(T value)
    {
        if (state_->value)
            return;
        state_->value.emplace(std::move(value));
        if (auto waiter = std::exchange(state_->waiter, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }

    auto operator co_await() const { return Awaiter{state_}; }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        T await_resume() const { return *state->value; }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zv::sign_on
