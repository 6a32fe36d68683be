#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace matrix {
class Client;
}

namespace zv {

// The encryption engine's repair of Megolm sessions that were stored with a mismatched session configuration
// (their messages fail with "invalid mac length"), and whether a device verification is running. The room
// service's automatic key recovery starts the repair and waits for verifications; without an engine
// installed nothing is repaired and no verification holds the recovery back.
class SessionRepair
{
public:
    virtual ~SessionRepair() = default;

    // Reloads the room's mismatched sessions from the online key backup and decrypts their messages again;
    // the number of messages that became readable. Throws what the reload threw.
    virtual QCoro::Task<int> repairMismatchedSessionConfigs(QString roomId) = 0;
    // True while a device verification of the signed-in user is in progress or being started on the client.
    virtual bool hasActiveVerification(matrix::Client* client) const = 0;
};

} // namespace zv
