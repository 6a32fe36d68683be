#pragma once

#include "features/calls/call_session.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace zv {

class L10n;

// Runs `action` once after `delay` unless `context` is gone by then. The call screens take their delays through
// it so that tests can run them by hand.
using CallScheduler = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)>;

// The event loop's timers.
CallScheduler eventLoopScheduler();

// What every call screen is built with.
struct CallScreenContext
{
    QPointer<CallSession> session;
    CallScheduler schedule = eventLoopScheduler();
    // Navigates the application's router to a location ("/chat/..."), above the pages already there.
    std::function<void(const QString& location)> openLocation;
    // The active text catalogue; Vietnamese without one.
    const L10n* l10n = nullptr;
};

} // namespace zv
