#include "core/notifications/alerts/device_permissions_service.h"

namespace zv {

DevicePermissionsService::DevicePermissionsService(NotificationsEnabled notificationsEnabled)
    : notificationsEnabled_(std::move(notificationsEnabled))
{
}

QCoro::Task<bool> DevicePermissionsService::checkNotificationPermission()
{
    if (!notificationsEnabled_)
        co_return true;
    bool enabled = co_await notificationsEnabled_();
    co_return enabled;
}

QCoro::Task<bool> DevicePermissionsService::checkBatteryOptimizationIgnored()
{
    co_return true;
}

KeepAliveSyncService& KeepAliveSyncService::instance()
{
    static KeepAliveSyncService service;
    return service;
}

} // namespace zv
