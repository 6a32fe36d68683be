#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <optional>

namespace matrix {
class Client;
}

namespace zv {

// A device of the signed-in account that this machine has not seen before, raised for the user to confirm.
// It belongs to the session that raised it (client object, owner hash and session generation) and is void once
// that session is no longer the current one.
struct NewDeviceLoginAlert
{
    QString deviceId;
    // The server's display name of the device, or "Thiết bị mới".
    QString displayName;
    std::optional<QString> lastSeenIp;
    std::optional<QDateTime> lastSeenAt; // local time
    QPointer<matrix::Client> client;
    // Lower-case hex SHA-256 of "<homeserver>|<user id>|<device id>" of the client.
    QString ownerHash;
    qint64 sessionGeneration = 0;

    // Every field, the client by identity.
    friend bool operator==(const NewDeviceLoginAlert& a, const NewDeviceLoginAlert& b);
};

} // namespace zv

Q_DECLARE_METATYPE(zv::NewDeviceLoginAlert)
