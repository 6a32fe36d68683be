#pragma once

#include "platform/async/shared_task.h"
#include "platform/matrix/e2ee/key_backup.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_session.h"
#include "platform/matrix/store/crypto_types.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Api;
class CryptoStore;
}

namespace matrix::e2ee {

// How a room's Megolm session is rotated (m.room.encryption's rotation_period_ms and rotation_period_msgs).
struct RoomEncryptionSettings {
    static constexpr qint64 kDefaultRotationMs = 7LL * 24 * 3600 * 1000;
    static constexpr qint64 kDefaultRotationMessages = 100;

    qint64 rotationPeriodMs = kDefaultRotationMs;
    qint64 rotationPeriodMsgs = kDefaultRotationMessages;

    // From an m.room.encryption content; missing or unusable values keep the defaults.
    static RoomEncryptionSettings fromContent(const nlohmann::json& content);
};

// Which devices a room key is shared with. Blocked devices never get one.
enum class KeySharing { AllDevices, VerifiedDevices };

// What is known about a decrypted room event beyond its clear content.
struct DecryptionInfo {
    QString sessionId;
    QString senderKey;     // Curve25519 key of the device that created the session
    QString senderDevice;  // the sender's device owning senderKey; empty when unknown
    quint32 messageIndex = 0;
    // The key came from its creator over Olm (not forwarded, not restored from a backup).
    bool authenticated = false;
    // The session's creator is not one of the event sender's known devices: the event claims a device it does
    // not come from (or the sender's device list says nothing of that key).
    bool senderKeyMismatch = false;
};

// The outcome of decrypting one m.room.encrypted room event.
struct RoomDecryption {
    std::optional<nlohmann::json> event;       // the clear event, when it decrypted
    std::optional<DecryptionFailure> failure;  // why it did not
    QString reason;                            // a short text for a bad event (no key material)
    DecryptionInfo info;

    bool decrypted() const { return event.has_value(); }
    // The event to show in place of one that did not decrypt: the encrypted event with type m.room.message and
    // the m.bad.encrypted content.
    nlohmann::json badEncryptedEvent(const nlohmann::json& encryptedEvent) const;
};

// Thrown by sends while the Olm account is not loaded yet (before initialize()).
class EncryptionNotReady : public std::runtime_error
{
public:
    EncryptionNotReady()
        : std::runtime_error("ENCRYPTION_NOT_READY")
    {
    }
};

// The end-to-end encryption of one device of one account: its Olm account and key uploads, the device lists
// of the users it shares encrypted rooms with, Olm sessions and encrypted to-device messages, Megolm
// sessions for sending into rooms and for reading them, and our room-key and secret requests.
//
// State lives in the account's CryptoStore (pickles under pickleKey) and, for speed, in memory. Every libolm
// object lives on the thread that made the machine; use it there only.
//
// The sync side (processToDevice, deviceListsChanged, oneTimeKeysCounts, decryptForSync) is synchronous and
// makes no request; what it finds to do (key uploads, outdated device lists) is run by runMaintenance(),
// which maintenanceNeeded() asks for.
//
// Security rules kept here:
// - room keys and secrets are taken only from Olm-encrypted to-device messages whose payload names us and
//   its real sender; a forwarded room key only in answer to a request of ours, from one of our own devices;
//   a secret only from one of our own verified devices, in answer to a request of ours;
// - device keys and one-time keys are taken only with a valid self-signature; our own device only with our
//   own identity keys; a device whose keys change under the same id loses its marks (CryptoStore), and every
//   outbound session its former keys got is discarded (deviceKeysChanged);
// - a room event whose session does not belong to a device of its sender is flagged (senderKeyMismatch);
// - our own master key vouches for our devices only once this device signed it (isMasterKeyTrusted).
class CryptoMachine : public QObject
{
    Q_OBJECT

public:
    // The room's m.room.encryption content; nothing when the room is not (known to be) encrypted.
    using RoomEncryptionLookup = std::function<std::optional<nlohmann::json>(const QString& roomId)>;
    using Clock = std::function<qint64()>;  // ms since the epoch
    // The rooms that may hold an outbound session of ours (the encrypted rooms); used to find the sessions
    // shared with a device whose keys changed.
    using RoomListLookup = std::function<QStringList()>;

    // How long uploads are answered locally after the server reported a one-time key it already holds.
    static constexpr qint64 kKeyUploadCooldownMs = 60'000;
    // How long a fetched device list that was not reported changed is used without fetching it again.
    static constexpr qint64 kDeviceListReuseMs = 5'000;

    // api, store must outlive the machine. pickleKey (not empty) encrypts every pickle.
    CryptoMachine(std::shared_ptr<Api> api, CryptoStore& store, QString userId, QString deviceId,
                  QByteArray pickleKey, QObject* parent = nullptr);
    ~CryptoMachine() override;

    // ---- account

    // Loads the account from the store, or from importedPickle when the store has none (a wiped database
    // restored as the same device), or creates a new one. Throws E2eeError(BadPickle) when the stored or
    // imported pickle does not open under the pickle key.
    void initialize(const QString& importedPickle = {});
    bool isReady() const { return account_ != nullptr; }
    QString userId() const { return userId_; }
    QString deviceId() const { return deviceId_; }
    IdentityKeys identityKeys() const;
    // The account's pickle (encrypted under the pickle key), as stored.
    QString exportAccount() const;

    // Uploads what the server lacks: the device keys (once), one-time keys up to half of what the account
    // holds, and a fallback key when the server has none unused. Within kKeyUploadCooldownMs of a duplicate
    // one-time key answer it throws MatrixException M_LIMIT_EXCEEDED without a request.
    QCoro::Task<void> uploadKeys();
    // Key uploads the last sync asked for, then the outdated device lists.
    QCoro::Task<void> runMaintenance();

    // ---- sync side (synchronous, no requests)

    // Decrypts m.room.encrypted to-device events and consumes the key events; returns what is left to announce.
    nlohmann::json processToDevice(const nlohmann::json& events);
    void deviceListsChanged(const QStringList& changed, const QStringList& left);
    void oneTimeKeysCounts(const nlohmann::json& counts, const nlohmann::json& unusedFallbackKeyTypes);
    // The clear event, or nothing (the event stays encrypted and can be decrypted when its key arrives).
    std::optional<nlohmann::json> decryptForSync(const QString& roomId, const nlohmann::json& event);

    // ---- room events

    // Decrypts an m.room.encrypted event with the keys held now (memory, then store). Never throws for a bad
    // event: the outcome says why.
    RoomDecryption decryptRoomEvent(const QString& roomId, const nlohmann::json& event);
    // The same for many events (room id, event), in their order, with the same outcomes: the messages of each
    // session are opened (signature, ratchet, cipher, payload) side by side on a thread pool of their own, then
    // checked here in order against replays and the sender's devices.
    // `meanwhile`, when given, runs once on this thread while the messages are opened; the machine touches
    // neither its store nor its state during it, and the threads opening the messages work on copies of the
    // sessions' ratchets, so `meanwhile` may decrypt other events with this machine.
    std::vector<RoomDecryption> decryptRoomEvents(const std::vector<std::pair<QString, const nlohmann::json*>>& events,
                                                  const std::function<void()>& meanwhile = {});
    // What was learnt decrypting an event by its id (sync and decryptRoomEvent), while this machine lives.
    std::optional<DecryptionInfo> decryptionInfo(const QString& eventId) const;
    bool hasInboundSession(const QString& roomId, const QString& sessionId);
    // Forgets the inbound sessions held in memory; the store keeps them.
    void clearInboundCache();

    // ---- online key backup

    // A stored inbound session exported at its first known index, as the backup keeps it; nullopt when its
    // pickle does not open. The session key in it is secret: the caller wipes it after sealing it.
    std::optional<BackedUpRoomKey> exportForBackup(const InboundGroupSessionRecord& record) const;
    // Stores a room key restored from the backup: never trusted for authenticity, already backed up, and kept
    // out when the store holds a better copy. False when the key is not for that session or is not used.
    bool importBackedUpKey(const QString& roomId, const QString& sessionId, const BackedUpRoomKey& key);
    // The same for many keys (a page of a restore), stored in one transaction of the store; for each key,
    // whether it was stored. roomKeyArrived follows for the stored ones once all of them are. The session keys
    // in keys stay the caller's to wipe.
    struct RestoredRoomKey {
        QString roomId;
        QString sessionId;
        BackedUpRoomKey key;
    };
    std::vector<bool> importBackedUpKeys(const std::vector<RestoredRoomKey>& keys);
    // Our own devices that are verified (this one included when its keys are ours).
    std::vector<StoredDevice> verifiedOwnDevices() const;

    // ---- device lists

    // Fetches the device lists of these users when they are outdated or not tracked yet; others are left.
    QCoro::Task<void> updateDeviceLists(QStringList userIds);
    // Whether a list fetched within kDeviceListReuseMs and not reported changed since may stand in for a new one.
    enum class DeviceListAge { recentWillDo, fetchAfresh };
    // Fetches them unless they were fetched within kDeviceListReuseMs and not reported changed since (with
    // fetchAfresh: in any case). Callers share the requests: users a running query asks for are awaited, not
    // asked for again. Settles once the answers are stored; throws what the request threw.
    QCoro::Task<void> queryDeviceLists(QStringList userIds, DeviceListAge age = DeviceListAge::recentWillDo);
    std::vector<StoredDevice> devices(const QString& userId) const;
    // Whether the user's device list is kept up to date: fetched once and not reported left since (by
    // device_lists.left of a sync: we share no encrypted room with the user any more).
    bool isDeviceListTracked(const QString& userId) const;
    // The device of userId whose Curve25519 key is curve25519.
    std::optional<StoredDevice> deviceByCurveKey(const QString& userId, const QString& curve25519) const;

    // ---- trust

    // The device's own mark; or, for a device its user's self-signing key signed, a trusted master key of
    // that user. A blocked device is never verified.
    bool isDeviceVerified(const StoredDevice& device) const;
    // Our own master key counts only when this device signed it; another user's only when it carries a mark
    // given after a verification, or our user-signing key (itself under our trusted master key) signed it.
    bool isMasterKeyTrusted(const QString& userId) const;
    // object signed with this device's Ed25519 key under our user id and device id (our master key after a
    // verification, a backup's auth_data). Throws E2eeError(InvalidArgument) for an object with no canonical form.
    nlohmann::json signWithDevice(nlohmann::json object) const;

    // ---- Olm

    bool hasOlmSession(const QString& curve25519);
    // Claims one-time keys and starts Olm sessions with the devices that have none. requestContext goes with
    // the claim (HttpRequest::context).
    QCoro::Task<void> ensureOlmSessions(std::vector<StoredDevice> devices, QVariant requestContext = {});
    // Encrypts type/content for each device (starting sessions first) and sends it as one to-device request.
    // Devices without a session after the claim are left out; returns how many got the message. Every request
    // carries requestContext.
    QCoro::Task<int> sendEncryptedToDevices(QString type, nlohmann::json content, std::vector<StoredDevice> devices,
                                            QVariant requestContext = {});

    // ---- Megolm sending

    // Where the machine reads a room's encryption settings. Unset: every room is encrypted with the defaults.
    void setRoomEncryptionLookup(RoomEncryptionLookup lookup) { roomEncryption_ = std::move(lookup); }
    // Unset: only the rooms whose outbound session this machine has loaded are looked at.
    void setRoomListLookup(RoomListLookup lookup) { roomList_ = std::move(lookup); }
    void setKeySharing(KeySharing sharing) { keySharing_ = sharing; }
    KeySharing keySharing() const { return keySharing_; }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // The joined members of a room changed: the next send fetches them again.
    void roomMembersChanged(const QString& roomId);
    // Makes sure the room has an outbound session that is current (rotating it when its age, its message
    // count, a member who left or a device change asks for it) and that every device of the joined members
    // holds its key.
    QCoro::Task<void> prepareRoomKeys(QString roomId);
    // prepareRoomKeys, then the m.room.encrypted content of the event (any type).
    QCoro::Task<nlohmann::json> encryptRoomEvent(QString roomId, QString type, nlohmann::json content);
    bool hasOutboundSession(const QString& roomId) const;
    QString outboundSessionId(const QString& roomId) const;
    std::vector<OutboundShare> sharedWith(const QString& roomId) const;
    // The next send starts a new session.
    void discardOutboundSession(const QString& roomId);

    // ---- requests

    // Asks our other devices for a session we lack (m.room_key_request); the answer is taken once.
    QCoro::Task<void> requestRoomKey(QString roomId, QString sessionId, QString senderKey);
    QCoro::Task<void> cancelRoomKeyRequest(QString roomId, QString sessionId);
    // Asks our other devices ("*"), or one of them, for a secret (m.secret.request); the answer arrives as
    // secretReceived. Returns the request id.
    QCoro::Task<QString> requestSecret(QString name, QString deviceId = QStringLiteral("*"));

signals:
    // After every change of the account, once the store holds it (for a copy kept elsewhere).
    void olmAccountChanged(const QString& pickle);
    void roomKeyArrived(const QString& roomId, const QString& sessionId);
    // A device's keys changed under the same device id: it lost its marks, and every outbound session shared
    // with it was discarded (the next send shares a new one with the device's new keys).
    void deviceKeysChanged(const QString& userId, const QString& deviceId);
    void toDeviceDecrypted(const nlohmann::json& event);
    void toDeviceDecryptionFailed(const QString& sender, const QString& senderKey, const QString& reason);
    void roomKeyRequestReceived(const nlohmann::json& event);
    void secretReceived(const QString& name, const QString& secret);
    // A sync found work for runMaintenance().
    void maintenanceNeeded();

private:
    struct Inbound;
    struct Outbound;
    struct OlmDecrypted;

    qint64 now() const;
    void requireAccount() const;
    void saveAccount();

    // Olm
    std::vector<OlmSession>& olmSessionsFor(const QString& curve25519);
    void saveOlmSession(const QString& curve25519, const OlmSession& session);
    OlmDecrypted decryptOlm(const nlohmann::json& event);
    void handleDecryptedToDevice(const OlmDecrypted& decrypted, nlohmann::json& announce);
    void acceptRoomKey(const OlmDecrypted& decrypted);
    void acceptForwardedRoomKey(const OlmDecrypted& decrypted);
    void acceptSecret(const OlmDecrypted& decrypted);
    nlohmann::json encryptOlmFor(const StoredDevice& device, const QString& type, const nlohmann::json& content);

    // device lists
    struct QueryRun {
        quint64 id = 0;
        QSet<QString> users;
        zv::platform::async::SharedTask<void> task;
        // Each user's change count when the query left: a change reported after that is not in its answer.
        QHash<QString, quint64> changesAtStart;
    };
    QCoro::Task<void> runKeyQuery(QStringList userIds, quint64 id, QHash<QString, quint64> changesAtStart);
    void applyKeyQuery(const QStringList& userIds, const nlohmann::json& answer,
                       const QHash<QString, quint64>& changesAtStart);
    void discardSessionsSharedWith(const std::vector<std::pair<QString, QString>>& devices);

    // Megolm
    Inbound* inboundSession(const QString& roomId, const QString& sessionId);
    // A message decryptRoomEvents opened on another thread: its index and the clear event.
    struct Opened {
        quint32 messageIndex = 0;
        nlohmann::json event;
    };
    RoomDecryption decryptRoomEvent(const QString& roomId, const nlohmann::json& event, Opened* opened);
    void checkSenderDevice(Inbound& inbound, const QString& sender, DecryptionInfo& info);
    bool storeInbound(InboundGroupSessionRecord record, MegolmInboundSession session);
    Outbound* outboundSession(const QString& roomId);
    void saveOutbound(const QString& roomId, const Outbound& outbound);
    QCoro::Task<void> doPrepareRoomKeys(QString roomId);
    QCoro::Task<QStringList> joinedMembers(QString roomId);
    RoomEncryptionSettings settingsFor(const QString& roomId) const;

    std::shared_ptr<Api> api_;
    CryptoStore& store_;
    QString userId_;
    QString deviceId_;
    QByteArray pickleKey_;
    Clock clock_;
    RoomEncryptionLookup roomEncryption_;
    RoomListLookup roomList_;
    KeySharing keySharing_ = KeySharing::AllDevices;

    std::unique_ptr<OlmAccount> account_;
    bool deviceKeysUploaded_ = false;
    bool fallbackKeyUploaded_ = false;  // by this run; a sync's unused fallback key types say the rest
    std::optional<qint64> serverOneTimeKeys_;  // signed_curve25519 count of the last sync
    bool fallbackKeyWanted_ = false;
    qint64 uploadCooldownUntil_ = 0;

    std::map<QString, std::vector<OlmSession>> olmSessions_;  // by the other device's Curve25519 key
    QHash<QString, std::shared_ptr<Inbound>> inbound_;     // by room id + '|' + session id
    QHash<QString, std::shared_ptr<Outbound>> outbound_;   // by room id
    QHash<QString, QStringList> members_;                  // joined members by room id
    QHash<QString, zv::platform::async::SharedTask<void>> preparing_;
    QHash<QString, DecryptionInfo> decryptionInfo_;        // by event id
    std::vector<QueryRun> queryRuns_;                      // /keys/query requests under way
    quint64 lastQueryRun_ = 0;
    QHash<QString, qint64> lastQueried_;                   // when each user's list was last stored
    QSet<QString> leftUsers_;                              // reported left; fetched again only when needed
    QHash<QString, quint64> listChanges_;                  // device_lists.changed reports per user, counted
    quint64 deviceListGeneration_ = 0;                     // counts every change of the stored device lists
    QHash<QString, QString> secretRequests_;               // request id -> secret name
    std::shared_ptr<bool> alive_;
};

} // namespace matrix::e2ee
