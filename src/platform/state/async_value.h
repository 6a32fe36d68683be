#pragma once

#include <concepts>
#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

namespace zv::platform::state {

// The value of an asynchronous provider: still loading, a value, or the failure that ended the work.
template <typename T>
class AsyncValue {
public:
    AsyncValue() = default; // loading

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) { return AsyncValue(std::in_place_index<1>, std::move(value)); }
    static AsyncValue error(std::exception_ptr failure)
    {
        return AsyncValue(std::in_place_index<2>, std::move(failure));
    }

    bool isLoading() const { return state_.index() == 0; }
    bool hasValue() const { return state_.index() == 1; }
    bool hasError() const { return state_.index() == 2; }

    // The value; rethrows the failure of a failed value, and throws std::logic_error while loading.
    const T& value() const
    {
        if (hasError())
            std::rethrow_exception(std::get<2>(state_));
        if (isLoading())
            throw std::logic_error("AsyncValue::value() read while loading");
        return std::get<1>(state_);
    }

    // The failure, or null when the value did not fail.
    std::exception_ptr error() const { return hasError() ? std::get<2>(state_) : nullptr; }

    // Two failures are never equal: each one is news to whoever watches.
    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    {
        if (a.isLoading() || b.isLoading())
            return a.isLoading() && b.isLoading();
        if (a.hasValue() && b.hasValue()) {
            if constexpr (std::equality_comparable<T>)
                return std::get<1>(a.state_) == std::get<1>(b.state_);
        }
        return false;
    }

private:
    template <std::size_t I, typename V>
    AsyncValue(std::in_place_index_t<I> index, V&& v) : state_(index, std::forward<V>(v))
    {
    }

    std::variant<std::monostate, T, std::exception_ptr> state_;
};

} // namespace zv::platform::state
