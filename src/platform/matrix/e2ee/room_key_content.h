#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

// The to-device contents that carry Megolm session keys between devices (always inside Olm).
namespace matrix::e2ee {

// m.room_key: a session key shared by the session's creator.
struct RoomKey {
    QString algorithm;      // m.megolm.v1.aes-sha2
    QString roomId;
    QString sessionId;
    QByteArray sessionKey;  // secret: wipe after use
    bool sharedHistory = false;
};

nlohmann::json roomKeyContent(const RoomKey& key);

// Throws E2eeError(BadMessage) for another algorithm or a missing or malformed field. shared_history counts
// only when it is the boolean true.
RoomKey parseRoomKeyContent(const nlohmann::json& content);

// m.forwarded_room_key: a session exported at some index, forwarded by a device other than its creator.
struct ForwardedRoomKey {
    QString algorithm;
    QString roomId;
    QString senderKey;                // Curve25519 key of the device that created the session
    QString senderClaimedEd25519;     // its Ed25519 key, as the forwarder claims it
    QStringList forwardingChain;      // Curve25519 keys of the devices the key passed through
    QString sessionId;
    QByteArray sessionKey;            // the exported session (secret: wipe after use)
    bool sharedHistory = false;
};

nlohmann::json forwardedRoomKeyContent(const ForwardedRoomKey& key);

// Throws E2eeError(BadMessage) for another algorithm or a missing or malformed required field.
ForwardedRoomKey parseForwardedRoomKeyContent(const nlohmann::json& content);

} // namespace matrix::e2ee
