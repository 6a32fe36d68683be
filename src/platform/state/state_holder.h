#pragma once

#include <QObject>

#include <concepts>
#include <utility>

namespace zv::platform::state {

// The change signal of every state holder. Templates cannot carry Q_OBJECT, so the signal lives here and
// StateHolder<T> adds the value on top.
class StateHolderBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The value changed; read it through the holder.
    void changed();
};

// A value plus its change signal: the state of a screen or service that others watch.
// For a type with operator== set() signals only when the new value differs from the current one; a type without
// it cannot be compared, so every set() signals.
template <typename T>
class StateHolder : public StateHolderBase {
public:
    explicit StateHolder(T initial = T{}, QObject* parent = nullptr)
        : StateHolderBase(parent), value_(std::move(initial))
    {
    }

    const T& value() const { return value_; }

    void set(T next)
    {
        if constexpr (std::equality_comparable<T>) {
            if (next == value_)
                return;
        }
        value_ = std::move(next);
        emit changed();
    }

private:
    T value_;
};

} // namespace zv::platform::state
