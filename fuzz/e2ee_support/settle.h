#pragma once

// What every encryption target needs around the product's coroutines: one QCoreApplication for the whole run,
// Qt's warnings kept off the output (the product logs every refused item, millions of times in a run), and
// a way to finish a task that makes no real request.

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QCoro/QCoroTask>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>

namespace zv::fuzz {

// An invariant a target checks: a violation stops the run like a crash, so that the fuzzer keeps the input.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The input after its first byte, which the targets with several kinds of input use to pick the kind.
inline QByteArray afterFirstByte(const std::uint8_t* data, std::size_t size)
{
    return size == 0 ? QByteArray()
                     : QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
}

inline void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "zv_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        qInstallMessageHandler(quietMessages);
        return new QCoreApplication(argc, argv);
    }();
    return *app;
}

// Runs the task to its end and gives its value; an exception it throws comes out here. Nothing a target
// starts waits on a network (work handed to a thread pool at most), so a task still pending after
// kSettleLimit hangs: that is a finding.
inline constexpr std::chrono::seconds kSettleLimit{10};

template <class T>
T settle(QCoro::Task<T> task)
{
    const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    while (!task.isReady()) {
        if (std::chrono::steady_clock::now() > deadline)
            std::abort();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The task is done: awaiting it in a coroutine of our own resumes at once and hands over its value or its
    // exception (QCoro::waitFor would spin an event loop of its own for that).
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    [](QCoro::Task<T> done, auto& value, std::exception_ptr& error) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(done);
                value.emplace(true);
            } else {
                value.emplace(co_await std::move(done));
            }
        } catch (...) {
            error = std::current_exception();
        }
    }(std::move(task), value, error);
    if (error)
        std::rethrow_exception(error);
    if (!value)
        std::abort();
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace zv::fuzz
