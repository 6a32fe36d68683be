#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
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

template <class T>
struct IsOptional : std::false_type
{
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{
};
// One member of a record whose value is a part of a value worked out for the whole record when any of its
// parts is first read (a DeferredValue of `Source` shared by the parts), or else a value given outright. It
// reads as the member's type: for an optional, as the optional (test, dereference, value_or, comparisons).
template <class Source, class T>
class DeferredField
{
public:
    using Shared = std::shared_ptr<const DeferredValue<Source>>;

    DeferredField() = default;
    DeferredField(T value) : value_(std::move(value)) {} // NOLINT(google-explicit-constructor): reads as a T
    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, DeferredField> && !std::is_same_v<std::remove_cvref_t<U>, T>
                 && std::is_constructible_v<T, U &&>)
    DeferredField(U&& value) : value_(std::forward<U>(value)) // NOLINT(google-explicit-constructor)
    {
    }
    // The part `member` of the shared value.
    DeferredField(Shared source, T Source::*member) : source_(std::move(source)), member_(member) {}

    const T& get() const { return source_ ? source_->get().*member_ : value_; }
    operator const T&() const { return get(); } // NOLINT(google-explicit-constructor)
    // Whether reading it runs no work (tests, diagnostics).
    bool isKnown() const { return !source_ || source_->isKnown(); }

    explicit operator bool() const
        requires IsOptional<T>::value
    {
        return get().has_value();
    }
    bool has_value() const
        requires IsOptional<T>::value
    {
        return get().has_value();
    }
    decltype(auto) operator*() const
        requires IsOptional<T>::value
    {
        return *get();
    }
    auto operator->() const
        requires IsOptional<T>::value
    {
        return get().operator->();
    }
    decltype(auto) value() const
        requires IsOptional<T>::value
    {
        return get().value();
    }
    template <class U>
        requires IsOptional<T>::value
    auto value_or(U&& fallback) const
    {
        return get().value_or(std::forward<U>(fallback));
    }
    void reset()
        requires IsOptional<T>::value
    {
        *this = DeferredField();
    }

    friend bool operator==(const DeferredField& a, const DeferredField& b) { return a.get() == b.get(); }
    friend bool operator==(const DeferredField& a, const T& b) { return a.get() == b; }
    // Anything the member's type compares with (for an optional: its value, nullopt).
    template <class U>
        requires(!std::is_same_v<U, DeferredField> && !std::is_same_v<U, T>
                 && requires(const T& mine, const U& theirs) { mine == theirs; })
    friend bool operator==(const DeferredField& a, const U& b)
    {
        return a.get() == b;
    }

private:
    T value_{};
    Shared source_;
    T Source::*member_ = nullptr;
};

} // namespace zv
