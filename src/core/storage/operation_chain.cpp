#include "core/storage/operation_chain.h"

#include <exception>

namespace zv {

using platform::async::SharedTask;

namespace {

QCoro::Task<void> runAfter(SharedTask<void> previous, std::function<QCoro::Task<void>()> action)
{
    if (previous.isValid())
        co_await previous;
    co_await action();
}

QCoro::Task<void> settled(SharedTask<void> work)
{
    try {
        co_await work;
    } catch (...) {
        // The failure belongs to the action's own caller; the chain only waits for the end.
    }
}

} // namespace

QCoro::Task<void> OperationChain::runInOrder(QString name, Action action)
{
    const SharedTask<void> previous = tails_.value(name).done;
    const quint64 id = ++nextId_;
    const SharedTask<void> mine(runAfter(previous, std::move(action)));
    tails_.insert(name, Tail{id, SharedTask<void>(settled(mine))});

    std::exception_ptr failure;
    try {
        co_await mine;
    } catch (...) {
        failure = std::current_exception();
    }
    // The last action of a name leaves no entry behind.
    const auto tail = tails_.constFind(name);
    if (tail != tails_.constEnd() && tail->id == id)
        tails_.erase(tail);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zv
