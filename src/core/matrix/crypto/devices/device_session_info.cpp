#include "core/matrix/crypto/devices/device_session_info.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

QString DeviceSessionInfo::resolveDisplayName(const QString& localName, const QString& deviceId,
    const std::optional<QString>& serverName)
{
    if (serverName && !serverName->trimmed().isEmpty())
        return serverName->trimmed();
    if (!localName.trimmed().isEmpty())
        return localName.trimmed();
    return u"Thiết bị "_s + deviceId;
}

std::vector<DeviceSessionInfo> DeviceSessionInfo::sortForDisplay(std::vector<DeviceSessionInfo> rows)
{
    const auto seenAt = [](const DeviceSessionInfo& row) -> qint64 {
        return row.lastSeenAt && row.lastSeenAt->isValid() ? row.lastSeenAt->toMSecsSinceEpoch() : 0;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const DeviceSessionInfo& a, const DeviceSessionInfo& b) {
        if (a.isCurrent != b.isCurrent)
            return a.isCurrent;
        return seenAt(a) > seenAt(b);
    });
    return rows;
}

} // namespace zv
