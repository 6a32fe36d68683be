#pragma once

#include <QCoro/QCoroTask>

#include <utility>

namespace zv {

// Runs work nobody awaits and whose failure is already accounted for where it happens (a service that reports its
// own outcome, with a snack bar or a log line): nothing of it, neither its result nor its failure, reaches the caller.
template <typename T>
QCoro::Task<void> runQuietly(QCoro::Task<T> work)
{
    try {
        co_await std::move(work);
    } catch (...) {
    }
}

} // namespace zv
