#include "features/security_setup/logic/other_devices.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

qint64 activityOf(const matrix::StoredDevice& device, const QHash<QString, matrix::Device>& serverRecords)
{
    const auto record = serverRecords.constFind(device.deviceId);
    if (record != serverRecords.constEnd() && record->lastSeenTs)
        return *record->lastSeenTs;
    return device.lastActiveMs.value_or(0);
}

} // namespace

std::vector<matrix::StoredDevice> sortOtherDevices(std::vector<matrix::StoredDevice> devices,
    const QHash<QString, matrix::Device>& serverRecords)
{
    std::stable_sort(devices.begin(), devices.end(), [&](const matrix::StoredDevice& a, const matrix::StoredDevice& b) {
        const qint64 left = activityOf(a, serverRecords);
        const qint64 right = activityOf(b, serverRecords);
        if (left != right)
            return left > right;
        if (a.verified != b.verified)
            return a.verified;
        return a.deviceId < b.deviceId;
    });
    return devices;
}

QString otherDeviceName(const QString& deviceId, const QHash<QString, matrix::Device>& serverRecords)
{
    const auto record = serverRecords.constFind(deviceId);
    if (record != serverRecords.constEnd() && !record->displayName.isEmpty())
        return record->displayName;
    if (!deviceId.isEmpty())
        return deviceId;
    return u"Thiết bị"_s;
}

QString otherDeviceActivity(qint64 lastSeenMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(lastSeenMs).toLocalTime();
    return u"Hoạt động · Lúc %1:%2 (%3/%4)"_s.arg(at.time().hour(), 2, 10, QChar(u'0'))
        .arg(at.time().minute(), 2, 10, QChar(u'0'))
        .arg(at.date().day())
        .arg(at.date().month());
}

} // namespace zv
