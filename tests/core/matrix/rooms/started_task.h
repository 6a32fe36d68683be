#pragma once

// A task of the room service started now, whose outcome a test reads later without waiting for it: done, the
// value (0 for a task without one) or the failure, with the code and text of a MessageSendException.

#include "core/matrix/rooms/message_send_exception.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zv::test {

template <class T>
struct Started
{
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;

    std::optional<QString> code() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const MessageSendException& e) {
            return e.code();
        } catch (...) {
        }
        return std::nullopt;
    }
    QString message() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const MessageSendException& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

template <class T>
std::shared_ptr<Started<T>> start(QCoro::Task<T> task, std::function<void()> onDone = {})
{
    auto started = std::make_shared<Started<T>>();
    [](QCoro::Task<T> work, std::shared_ptr<Started<T>> into, std::function<void()> done) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                into->value.emplace(0);
            } else {
                into->value.emplace(co_await std::move(work));
            }
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
        if (done)
            done();
    }(std::move(task), started, std::move(onDone));
    return started;
}

} // namespace zv::test
