#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace zv {

// The permission checks the notification settings screen shows.
class DevicePermissionsService
{
public:
    // Whether the desktop lets the app notify now.
    using NotificationsEnabled = std::function<QCoro::Task<bool>()>;

    explicit DevicePermissionsService(NotificationsEnabled notificationsEnabled);

    QCoro::Task<bool> checkNotificationPermission();
    // There is no battery optimisation to be exempted from on a desktop.
    QCoro::Task<bool> checkBatteryOptimizationIgnored();

private:
    NotificationsEnabled notificationsEnabled_;
};

// The keep-alive sync hook. A desktop app keeps syncing while it runs and has no service to keep alive, so
// every call does nothing and starting or stopping reports that nothing runs.
class KeepAliveSyncService
{
public:
    static KeepAliveSyncService& instance();

    bool startService() { return false; }
    bool stopService() { return false; }
    void recordSyncHeartbeat() {}
};

} // namespace zv
