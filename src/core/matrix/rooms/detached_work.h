#pragma once

#include <QCoro/QCoroTask>

namespace zv {

// Runs work nobody awaits and whose failure is already accounted for where it happens: nothing of it reaches
// the caller.
inline QCoro::Task<void> runQuietly(QCoro::Task<void> work)
{
    try {
        co_await work;
    } catch (...) {
    }
}

} // namespace zv
