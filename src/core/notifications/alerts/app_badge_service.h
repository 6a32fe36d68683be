#pragma once

#include "platform/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

// The unread count the app shows: on the desktop, the window switcher's label and the launcher's badge.
// Bursts of updates are coalesced: at most one apply runs, followed by one more with the newest count.
// Main thread only.
class AppBadgeService
{
public:
    // Applies a count; may throw, the service logs it and applies again next time.
    using Apply = std::function<QCoro::Task<void>(int count)>;
    // Where a refused apply is reported (the in-memory log).
    using Warn = std::function<void(const QString& message)>;

    static constexpr int kMaxCount = 9999;

    AppBadgeService(Apply apply, Warn warn = {});

    // Completes once the count in effect is applied, or at once when nothing has to change. A disabled
    // badge shows 0.
    QCoro::Task<void> updateBadgeCount(int count, bool enabled = true, bool force = false);

    // The window switcher's label for a count: the bare app name at 0, else "(n) " before it, "99+" from 100.
    static QString labelFor(int count);

    int lastRequestedCount() const { return lastRequested_; }
    std::optional<int> lastAppliedCount() const { return lastApplied_; }

private:
    QCoro::Task<void> drain();

    Apply apply_;
    Warn warn_;
    int lastRequested_ = 0;
    std::optional<int> lastApplied_;
    int pending_ = 0;
    quint64 generation_ = 0;
    platform::async::SharedTask<void> running_;
};

} // namespace zv
