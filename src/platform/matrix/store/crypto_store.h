#pragma once

#include "platform/matrix/store/crypto_types.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace zv::platform::db {
class Database;
}

namespace matrix {

class SecretBox;

// The end-to-end encryption state of the store's one account: the Olm account (kept in the client record),
// Olm sessions, inbound and outbound Megolm sessions with the outbound session's shared-with record, the
// device lists with their trust marks, the cross-signing public keys, our room-key requests and the online
// backup version in use. Part of a MatrixStore (MatrixStore::crypto()); writes join the store's open sync
// batch (so many writes at once, such as a backup restore, belong inside one batch), and MatrixStore::clear()
// removes all of it.
//
// Session pickles are encrypted under their pickle key and, on top of that, sealed with the store's key
// (SecretBox): one that does not open under it reads as absent. The Olm account's pickle stays in the client
// record under its pickle key only, so that the device's identity outlives a lost store key. Nothing else
// secret is kept here: the private cross-signing keys and the backup key live in secret storage and the
// secure store.
// Throws zv::platform::db::DatabaseError when SQLite fails.
class CryptoStore
{
public:
    // What putInboundGroupSession did.
    enum class InboundWrite {
        Stored,       // new, or it replaced a stored copy that decrypts less or is less trusted
        KeptExisting, // the stored copy decrypts at least as much and is trusted at least as much
        Refused,      // ids, keys or pickle missing
    };

    // Both must outlive the store.
    CryptoStore(zv::platform::db::Database& db, const SecretBox& secrets);

    // The pickled Olm account; the client record's olm_account, empty when none was saved.
    QString olmAccount() const;
    void setOlmAccount(const QString& pickledAccount);

    // ---- Olm sessions, by the other device's Curve25519 key

    // Stores the session, or updates a stored one (its pickle and last use). False (nothing stored) when the
    // sender key, session id or pickle is empty.
    bool putOlmSession(const OlmSessionRecord& session);
    // The sessions with that device, most recently used first.
    std::vector<OlmSessionRecord> olmSessions(const QString& senderKey) const;
    bool hasOlmSession(const QString& senderKey) const;

    // ---- Inbound Megolm sessions, by (room, session id)

    // Stores the session unless a stored copy of it is better: one with a lower first known index, or one
    // with the same index that is authenticated where the new copy is not. So a key restored from the backup
    // or forwarded never replaces (and so never lowers the trust of) the one the session's creator sent us.
    InboundWrite putInboundGroupSession(const InboundGroupSessionRecord& session);
    // The same for many sessions in one transaction (a page of a backup restore): one outcome per session, in
    // order. Nothing is kept when a write fails.
    std::vector<InboundWrite> putInboundGroupSessions(const std::vector<InboundGroupSessionRecord>& sessions);
    std::optional<InboundGroupSessionRecord> inboundGroupSession(const QString& roomId, const QString& sessionId) const;
    // Sessions waiting for the next backup upload, at most limit of them.
    std::vector<InboundGroupSessionRecord> inboundGroupSessionsWaitingForBackup(int limit) const;
    // After an upload: these (room id, session id) are backed up and no longer waiting.
    void markInboundGroupSessionsBackedUp(const std::vector<std::pair<QString, QString>>& sessions);

    // ---- Outbound Megolm session of a room and whom its key was shared with

    // Stores the room's outbound session, replacing the one before it; the shared-with record of a replaced
    // session goes with it. False (nothing stored) when the room, session id or pickle is empty.
    bool putOutboundGroupSession(const OutboundGroupSessionRecord& session);
    std::optional<OutboundGroupSessionRecord> outboundGroupSession(const QString& roomId) const;
    // Discards the room's outbound session and its shared-with record.
    void removeOutboundGroupSession(const QString& roomId);
    // Records that the key of the room's outbound session sessionId went to these devices. False (nothing
    // stored) when sessionId is not the room's stored outbound session.
    bool addOutboundShares(const QString& roomId, const QString& sessionId, const std::vector<OutboundShare>& shares);
    // The devices the room's current outbound session was shared with, by user then device.
    std::vector<OutboundShare> outboundShares(const QString& roomId) const;

    // ---- Device lists and cross-signing keys

    // Writes the updates in one transaction: all of them, or (when anything fails) none. Device and
    // cross-signing entries that are not valid (DeviceKeysRecord::isValid, CrossSigningKeyRecord::isValid)
    // or belong to another user are left out; returns how many were. A device keeps its marks only when its
    // Ed25519 and Curve25519 keys are the ones stored.
    int writeDeviceLists(const std::vector<DeviceListUpdate>& updates);
    // device_lists.changed: these users' device lists must be fetched again (users not tracked yet become
    // tracked).
    void markDeviceListsOutdated(const QStringList& userIds);
    // Whether the user's device list is outdated; nothing when the user is not tracked.
    std::optional<bool> isDeviceListOutdated(const QString& userId) const;
    QStringList outdatedUsers() const;
    QStringList trackedUsers() const;

    // The user's devices by device id.
    std::vector<StoredDevice> devices(const QString& userId) const;
    std::optional<StoredDevice> device(const QString& userId, const QString& deviceId) const;
    // Marks the device verified (or not) / blocked (or not) for its Ed25519 key ed25519Key. False (nothing
    // changed) when the device is not stored with that key: a mark is never given to a key nobody checked.
    bool setDeviceVerified(const QString& userId, const QString& deviceId, const QString& ed25519Key, bool verified);
    bool setDeviceBlocked(const QString& userId, const QString& deviceId, const QString& ed25519Key, bool blocked);

    std::vector<StoredCrossSigningKey> crossSigningKeys(const QString& userId) const;
    // The user's key with that usage ("master", "self_signing", "user_signing").
    std::optional<StoredCrossSigningKey> crossSigningKey(const QString& userId, const QString& usage) const;
    // False when the key is not stored.
    bool setCrossSigningKeyVerified(const QString& userId, const QString& publicKey, bool verified);
    bool setCrossSigningKeyBlocked(const QString& userId, const QString& publicKey, bool blocked);

    // ---- Our room-key requests

    // Stores the request or updates the stored one with that id. False (nothing stored) when an id is empty.
    bool putRoomKeyRequest(const RoomKeyRequestRecord& request);
    std::optional<RoomKeyRequestRecord> roomKeyRequest(const QString& requestId) const;
    std::vector<RoomKeyRequestRecord> roomKeyRequestsForSession(const QString& roomId, const QString& sessionId) const;
    std::vector<RoomKeyRequestRecord> roomKeyRequests(RoomKeyRequestState state) const;
    // False when no request has that id.
    bool setRoomKeyRequestState(const QString& requestId, RoomKeyRequestState state);
    void removeRoomKeyRequest(const QString& requestId);

    // ---- Online key backup

    // The backup version in use; empty when none.
    QString backupVersion() const;
    // A version other than the stored one (empty for none) resets every inbound session to waiting for
    // backup and not backed up: the new version holds none of them.
    void setBackupVersion(const QString& version);

    // Deletes every crypto record except the Olm account (which goes with the client record).
    void clear();

private:
    void writeDeviceList(const DeviceListUpdate& update, int& refused);
    bool setDeviceMark(const char* column, const QString& userId, const QString& deviceId, const QString& ed25519Key,
                       bool on);
    bool setCrossSigningMark(const char* column, const QString& userId, const QString& publicKey, bool on);

    InboundWrite writeInbound(const InboundGroupSessionRecord& session);

    zv::platform::db::Database& db_;
    const SecretBox& secrets_;
};

} // namespace matrix
