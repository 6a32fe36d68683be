#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace zv::platform::async {

// Handles what arrives on this thread's event loop, sleeping until something does or `slice` has passed. A
// polling wait is built on this rather than on the timed QCoreApplication::processEvents overload, which drops
// WaitForMoreEvents and so keeps a core busy for as long as the wait lasts.
inline void processEventsFor(std::chrono::milliseconds slice)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(slice);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace zv::platform::async
