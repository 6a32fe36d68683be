#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The end-to-end encryption records the per-account store keeps (see CryptoStore). Pickles are kept as the
// base64 text the ratchet objects wrote, already encrypted under their pickle key.
namespace matrix {

// A pairwise Olm session with the device whose Curve25519 identity key is senderKey.
struct OlmSessionRecord
{
    QString senderKey{};
    QString sessionId{};
    QByteArray pickle{};
    qint64 lastUsedMs = 0; // when the session last encrypted or decrypted, ms since the epoch
};

// How an inbound Megolm session reached us. Only a key its creator sent us as m.room_key over Olm
// authenticates the messages it decrypts; a forwarded copy or one restored from the online backup could
// have been made by anyone who held the key.
enum class RoomKeySource { RoomKey, Forwarded, Backup };

// "m.room_key", "m.forwarded_room_key", "backup".
QString toString(RoomKeySource source);
std::optional<RoomKeySource> roomKeySourceFromString(const QString& text);

// The receiving side of a room's Megolm session.
struct InboundGroupSessionRecord
{
    QString roomId{};
    QString sessionId{};
    QString senderKey{};  // Curve25519 key of the device that created the session
    QString signingKey{}; // its Ed25519 key, as the key's sender claimed it
    QByteArray pickle{};
    qint64 firstKnownIndex = 0;
    QStringList forwardingChain{}; // Curve25519 keys of the devices a forwarded key passed through
    RoomKeySource source = RoomKeySource::RoomKey;
    bool waitingForBackup = false; // to be uploaded in the next backup batch
    bool backedUp = false;         // held by the online backup version in use

    bool authenticated() const { return source == RoomKeySource::RoomKey; }
};

// The sending side of a room's Megolm session, with what its rotation is decided on.
struct OutboundGroupSessionRecord
{
    QString roomId{};
    QString sessionId{};
    QByteArray pickle{};
    qint64 createdAtMs = 0;
    qint64 messageCount = 0;
};

// One device an outbound session's key was shared with, and the message index the shared key starts at.
struct OutboundShare
{
    QString userId{};
    QString deviceId{};
    qint64 messageIndex = 0;
};

// A device's keys as /keys/query gave them: the signed object {user_id, device_id, algorithms, keys,
// signatures, unsigned} kept whole, so its signatures can be checked again later.
struct DeviceKeysRecord
{
    QString userId{};
    QString deviceId{};
    nlohmann::json keys{};
    std::optional<qint64> lastActiveMs{};

    // "keys"/"ed25519:<device id>" and "curve25519:<device id>"; empty when missing.
    QString ed25519() const;
    QString curve25519() const;
    // "unsigned"/"device_display_name"; empty when missing.
    QString displayName() const;
    // The object names this user and device and holds both identity keys.
    bool isValid() const;
};

// A stored device with its trust marks. The marks belong to the Ed25519 key they were given for: a device
// whose keys change under the same id is neither verified nor blocked until marked again.
struct StoredDevice : DeviceKeysRecord
{
    bool verified = false;
    bool blocked = false;
};

// A cross-signing public key object as /keys/query gave it: {user_id, usage, keys, signatures}.
struct CrossSigningKeyRecord
{
    QString userId{};
    nlohmann::json key{};

    // The single "keys"/"ed25519:<key>" value; empty unless the object holds exactly one such key.
    QString publicKey() const;
    // "usage" ("master", "self_signing", "user_signing"); empty when it is not an array of strings.
    QStringList usage() const;
    // The object names this user, has a usage and one Ed25519 public key.
    bool isValid() const;
};

// A stored cross-signing key with its trust marks (bound to the key by construction: it is stored under it).
struct StoredCrossSigningKey : CrossSigningKeyRecord
{
    bool verified = false;
    bool blocked = false;
};

// What one /keys/query answer (or a device_lists change) says about one user, written in one transaction
// together with the updates of the other users.
struct DeviceListUpdate
{
    QString userId{};
    bool outdated = false;
    // When set, these devices replace the user's stored ones (devices no longer listed are removed); when
    // absent, the stored devices stay as they are.
    std::optional<std::vector<DeviceKeysRecord>> devices{};
    // Stored or updated under their public key; marks of a key already stored are kept.
    std::vector<CrossSigningKeyRecord> crossSigningKeys{};
    // Public keys of this user's cross-signing keys to delete (replaced by newer ones of the same usage).
    QStringList deletedCrossSigningKeys{};
};

// Where one of our room-key requests stands: not sent yet, sent, or its cancellation still to be sent.
enum class RoomKeyRequestState { Unsent, Sent, CancellationPending };

// "unsent", "sent", "cancellation_pending".
QString toString(RoomKeyRequestState state);
std::optional<RoomKeyRequestState> roomKeyRequestStateFromString(const QString& text);

// An m.room_key_request we sent to our own devices for a session we lack.
struct RoomKeyRequestRecord
{
    QString requestId{};
    QString roomId{};
    QString sessionId{};
    QString senderKey{};
    RoomKeyRequestState state = RoomKeyRequestState::Unsent;
};

} // namespace matrix
