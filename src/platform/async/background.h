#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QException>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>

namespace zv::platform::async {

// Runs fn(args...) on a thread of the global pool and gives its result back, by value, on the caller's thread;
// an exception fn throws comes out of the co_await as itself. fn and args are copied when this is called, so
// the worker shares no memory with the caller: pass values (QByteArray, QString, QImage, std::vector ...),
// not pointers or references to objects the caller keeps using.
template <class F, class... Args>
auto runInBackground(F fn, Args... args) -> QCoro::Task<std::invoke_result_t<F, Args...>>
{
    using Result = std::invoke_result_t<F, Args...>;
    auto future = QtConcurrent::run(std::move(fn), std::move(args)...);
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await future;
        } else {
            // Moved out of the future's store rather than copied from it: the caller then holds the only reference
            // to what fn made and can change a large buffer in place without a copy of it being made.
            co_await future;
            co_return future.takeResult();
        }
    } catch (const QUnhandledException& wrapped) {
        // QtConcurrent wraps exceptions that are not QException; hand back the original.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace zv::platform::async
