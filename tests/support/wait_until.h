#pragma once

#include "platform/async/event_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <chrono>
#include <functional>

namespace zv::test {

// Runs the event loop until `done` holds; false when `limit` passes first.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        zv::platform::async::processEventsFor(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs the event loop until `object` is deleted, handing out the deferred deletions that an event loop started
// from here would leave queued; false when `limit` passes first.
template <typename T>
bool waitUntilDeleted(const QPointer<T>& object, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    }, limit);
}

} // namespace zv::test
