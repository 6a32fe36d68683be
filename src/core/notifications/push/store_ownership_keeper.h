#pragma once

#include "core/notifications/background/app_foreground_state.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace zv {

// The main context's observer of the application's lifecycle: it writes the foreground marker at start and on
// every resume (and removes it when the application stops being in front), withdraws the background summary on
// resume, and keeps the store lease, renewed every 45 s and released when the application is detached.
// Qt's application states map by name: active is resumed, suspended is paused, hidden and inactive are
// themselves; the application quitting is detached. Main thread only.
class StoreOwnershipKeeper final : public QObject
{
    Q_OBJECT

public:
    enum class LifecycleState { resumed, inactive, hidden, paused, detached };

    static constexpr int kRenewalMs = 45'000;

    StoreOwnershipKeeper(std::shared_ptr<platform::PreferencesService> preferences,
        std::function<void()> cancelBackgroundSummaryOnResume, NotificationClock clock = systemNowMs,
        QObject* parent = nullptr);
    ~StoreOwnershipKeeper() override;

    // Marks the foreground, takes the lease and starts renewing; follows the application's state from then on.
    void start();
    void stop();
    void didChangeAppLifecycleState(LifecycleState state);

    bool isStarted() const { return started_; }
    bool holdsLease() const { return holdsLease_; }
    // The renewal step the timer runs (tests drive it with their clock).
    void renewNow();

private:
    AppForegroundState foreground_;
    StoreOwnershipLock lock_;
    std::function<void()> cancelSummary_;
    QTimer renewal_;
    QMetaObject::Connection lifecycle_;
    bool started_ = false;
    bool holdsLease_ = false;
};

} // namespace zv
