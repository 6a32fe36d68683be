#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

// One row of the account's session list: a device with its name, last activity and keys.
struct DeviceSessionInfo {
    QString deviceId;
    QString displayName;                // never empty (resolveDisplayName)
    std::optional<QString> lastSeenIp;
    std::optional<QDateTime> lastSeenAt; // local time
    bool isCurrent = false;
    bool isVerified = false;
    std::optional<QString> curve25519Key;
    std::optional<QString> ed25519Key;

    // The first of the server's and the local name that is not blank, trimmed; else "Thiết bị <device id>".
    static QString resolveDisplayName(const QString& localName, const QString& deviceId,
        const std::optional<QString>& serverName = std::nullopt);
    // A sorted copy: this device first, then the most recently seen; a row never seen counts as time 0.
    static std::vector<DeviceSessionInfo> sortForDisplay(std::vector<DeviceSessionInfo> rows);
};

} // namespace zv
