#pragma once

#include "platform/async/event_wait.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <optional>
#include <type_traits>

#include <chrono>
#include <stdexcept>

namespace zv::test {

// Runs a coroutine to completion on the test's event loop and returns its value; an exception the
// coroutine throws comes out here. Fails loudly instead of hanging when the task takes too long.
template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(0);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("runTask: the coroutine did not finish in time");
        zv::platform::async::processEventsFor(std::chrono::milliseconds(20));
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace zv::test
