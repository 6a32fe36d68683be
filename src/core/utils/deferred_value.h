#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zv {

// A value of a record that is either given outright or worked out when it is first read. The work runs once
// for the record and every copy made of it before or after: copies share it. Reading it is a plain read once
// it is known. For values most readers of a record never look at, so that building many records does not pay
// for them. Not for use across threads: the first read runs the work on the reading thread.
template <class T>
class DeferredValue
{
public:
    DeferredValue() = default;
    DeferredValue(T value) : value_(std::move(value)) {} // NOLINT(google-explicit-constructor): reads as a T

    // Worked out by `work` when first read; `work` must not throw.
    static DeferredValue later(std::function<T()> work)
    {
        DeferredValue deferred;
        deferred.value_.reset();
        deferred.pending_ = std::make_shared<Pending>(Pending{std::move(work), std::nullopt});
        return deferred;
    }

    const T& get() const
    {
        if (!value_) {
            if (!pending_->value)
                pending_->value = pending_->work();
            value_ = *pending_->value;
        }
        return *value_;
    }
    operator const T&() const { return get(); } // NOLINT(google-explicit-constructor)

    // Whether the value is known without running the work (tests, diagnostics).
    bool isKnown() const { return value_ || (pending_ && pending_->value); }

    friend bool operator==(const DeferredValue& a, const DeferredValue& b)
    {
        return (a.pending_ && a.pending_ == b.pending_) || a.get() == b.get();
    }
    friend bool operator==(const DeferredValue& a, const T& b) { return a.get() == b; }

private:
    struct Pending
    {
        std::function<T()> work;
        std::optional<T> value;
    };

    mutable std::optional<T> value_ = T{};
    std::shared_ptr<Pending> pending_;
};

} // namespace zv
