#pragma once

#include "platform/matrix/api/device_api.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
}

namespace matrix::e2ee {
class BackupManager;
class CryptoMachine;
class ClientEncryption;
class SecretSharing;
class VerificationManager;
}

namespace zv {

// What the Matrix session needs of the end-to-end encryption engine (MatrixCryptoService, in
// core/matrix/crypto), the session's only view of it.
class SessionCrypto
{
public:
    virtual ~SessionCrypto();

    // Starts the Olm and Megolm ratchet library; throws when it cannot start.
    virtual void startLibrary() = 0;
    // Makes the client's encryption ready (pickle key, key sharing, device and one-time keys). Throws when a
    // step before the key upload fails.
    virtual QCoro::Task<void> initializeEncryption(matrix::Client* client) = 0;
    // Whether keys must be restored from the online backup before encrypted rooms are used.
    virtual QCoro::Task<bool> shouldPromptForRecovery(matrix::Client* client) = 0;
    // The account's devices from the server, or none; a list younger than 5 s is reused and concurrent calls
    // share one request.
    virtual QCoro::Task<std::optional<std::vector<matrix::Device>>> getDevicesDeduped(matrix::Client* client) = 0;
    // Renames a device of the account; throws the server's error.
    virtual QCoro::Task<void> updateDeviceDisplayName(matrix::Client* client, QString deviceId, QString name) = 0;
    // The pickled Olm account the running engine holds; empty when none.
    virtual QString pickledAccount(matrix::Client* client) const = 0;
    // Drops what runs for the client; called before its session closes.
    virtual void forgetClient(matrix::Client* client) = 0;

    // Admission of the client's key-backup uploads: the session's request layer hands it over when it makes
    // the client (its backup request limiter); what it gives is held until the server answered the upload.
    using BackupRequestGate = std::function<QCoro::Task<std::shared_ptr<void>>()>;
    virtual void setBackupRequestGate(matrix::Client* client, BackupRequestGate gate) = 0;

    // What the encryption engine and the security screens drive through the service, for the client whose
    // encryption runs (null for any other client, and before initializeEncryption): the device verifications
    // with their stream of incoming requests, the secrets held on this device with their sharing between our
    // own devices, and the online key backup (its uploads pass the backup request gate).
    virtual matrix::e2ee::VerificationManager* verificationManager(matrix::Client* client) const = 0;
    virtual matrix::e2ee::SecretSharing* secretSharing(matrix::Client* client) const = 0;
    virtual matrix::e2ee::BackupManager* keyBackup(matrix::Client* client) const = 0;
    // True while a device verification of the signed-in user is in progress or being started on the client
    // whose encryption runs; automatic key-backup work waits meanwhile. False for any other client.
    virtual bool hasActiveVerification(matrix::Client* client) const = 0;
    // The end-to-end machine of the client whose encryption runs (device lists, the rooms' outbound sessions);
    // null for any other client, and before initializeEncryption.
    virtual matrix::e2ee::CryptoMachine* cryptoMachine(matrix::Client* client) const = 0;

    // A targeted device-list query for these users (those that look like Matrix user ids), without a room
    // scan. Concurrent calls for the same set of users under the same running encryption share one run.
    // Throws when the client has no running encryption, and what the query threw.
    virtual QCoro::Task<void> refreshDeviceKeysForUsers(matrix::Client* client, QStringList userIds) = 0;

    // -- manual key requests of the room service --
    // Asks the account's other devices (and the key backup) for a Megolm session's key; nothing when the
    // client's encryption does not run here.
    virtual QCoro::Task<void> requestRoomKey(matrix::Client* client, QString roomId, QString sessionId,
        QString senderKey) = 0;
};

} // namespace zv
