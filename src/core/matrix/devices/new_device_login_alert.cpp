#include "core/matrix/devices/new_device_login_alert.h"

#include "platform/matrix/client/client.h"

namespace zv {

bool operator==(const NewDeviceLoginAlert& a, const NewDeviceLoginAlert& b)
{
    return a.deviceId == b.deviceId && a.displayName == b.displayName && a.lastSeenIp == b.lastSeenIp
        && a.lastSeenAt == b.lastSeenAt && a.client.data() == b.client.data() && a.ownerHash == b.ownerHash
        && a.sessionGeneration == b.sessionGeneration;
}

} // namespace zv
