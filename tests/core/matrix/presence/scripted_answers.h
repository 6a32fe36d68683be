#pragma once

// Answers the test hands out by hand: each call of the operation waits until the test settles it, so that
// the order in which calls start and the moment they end are the test's to choose.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zv::test {

// Lets the work queued for the next event-loop turn run.
inline void nextTurn()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

template <class T>
class ScriptedAnswers
{
public:
    // The operation: records the key, then waits for settle() or fail() of that key.
    std::function<QCoro::Task<T>(QString)> operation()
    {
        return [state = state_](QString key) -> QCoro::Task<T> {
            state->started.append(key);
            auto slot = std::make_shared<Slot>();
            state->waiting.insert(key, slot);
            Awaiter awaiter{slot};
            co_await awaiter;
            if (slot->error)
                std::rethrow_exception(slot->error);
            co_return *slot->value;
        };
    }

    void settle(const QString& key, T value) { finish(key, std::move(value), nullptr); }
    void fail(const QString& key) { finish(key, std::nullopt, std::make_exception_ptr(std::runtime_error("refused"))); }

    // Keys in the order their calls started.
    const QStringList& started() const { return state_->started; }
    bool isWaiting(const QString& key) const { return state_->waiting.contains(key); }

private:
    struct Slot
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::coroutine_handle<> handle;
    };
    struct Awaiter
    {
        std::shared_ptr<Slot> slot;
        bool await_ready() const noexcept { return slot->done; }
        void await_suspend(std::coroutine_handle<> handle) { slot->handle = handle; }
        void await_resume() const noexcept {}
    };
    struct State
    {
        QStringList started;
        QHash<QString, std::shared_ptr<Slot>> waiting;
    };

    void finish(const QString& key, std::optional<T> value, std::exception_ptr error)
    {
        const std::shared_ptr<Slot> slot = state_->waiting.take(key);
        if (!slot)
            throw std::logic_error("no call of that key is waiting");
        slot->value = std::move(value);
        slot->error = std::move(error);
        slot->done = true;
        if (slot->handle)
            slot->handle.resume();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zv::test
