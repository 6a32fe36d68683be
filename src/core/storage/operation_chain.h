#pragma once

#include "platform/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zv {

// Runs the actions given under one name strictly one after another, in the order run() was called, each
// after every earlier action of that name has finished; actions of different names run independently. An
// action's failure reaches its own caller only: the next action of the name still runs. The name is taken
// when run() is called, not when the returned task is first awaited. Main thread only.
class OperationChain
{
public:
    template <class T>
    QCoro::Task<T> run(QString name, std::function<QCoro::Task<T>()> action)
    {
        // GCC 12 destroys a lambda written inside a co_await expression twice: tasks are made first, then
        // awaited.
        if constexpr (std::is_void_v<T>) {
            auto running = runInOrder(std::move(name), std::move(action));
            co_await std::move(running);
        } else {
            std::optional<T> result;
            Action assigning = [&result, action = std::move(action)]() { return assign(result, action); };
            auto running = runInOrder(std::move(name), std::move(assigning));
            co_await std::move(running);
            co_return std::move(*result);
        }
    }

    // Whether an action of the name is running or waiting.
    bool busy(const QString& name) const { return tails_.contains(name); }

private:
    using Action = std::function<QCoro::Task<void>()>;
    struct Tail
    {
        quint64 id = 0;
        platform::async::SharedTask<void> done; // never fails
    };

    QCoro::Task<void> runInOrder(QString name, Action action);

    template <class T>
    static QCoro::Task<void> assign(std::optional<T>& out, std::function<QCoro::Task<T>()> action)
    {
        out.emplace(co_await action());
    }

    QHash<QString, Tail> tails_;
    quint64 nextId_ = 0;
};

} // namespace zv
