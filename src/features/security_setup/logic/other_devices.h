#pragma once

#include "core/matrix/crypto/devices/device_records.h"

#include <QHash>
#include <QString>

#include <vector>

namespace zv {

// The other devices of the account as the restore screen lists them: newest activity first (the server's
// last-seen time when it has one, else the time the client last saw the device active), verified devices first
// among equal times, then by device id.
std::vector<matrix::StoredDevice> sortOtherDevices(std::vector<matrix::StoredDevice> devices,
    const QHash<QString, matrix::Device>& serverRecords);

// The server's name of the device when it has one, else the device id, else "Thiết bị".
QString otherDeviceName(const QString& deviceId, const QHash<QString, matrix::Device>& serverRecords);

// "Hoạt động · Lúc HH:MM (d/M)" in local time.
QString otherDeviceActivity(qint64 lastSeenMs);

} // namespace zv
