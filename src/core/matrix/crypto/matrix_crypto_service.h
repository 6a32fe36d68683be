#pragma once

#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/matrix/crypto_request_guards.h"
#include "core/matrix/session/session_crypto.h"
#include "core/matrix/crypto/devices/device_session_info.h"
#include "core/matrix/crypto/gate/encryption_gate.h"
#include "platform/matrix/model/event.h"

#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace matrix {
struct StoredDevice;
struct UiaState;
}

namespace zv {

class MatrixSecureStore;
struct KeyRestoreHooks;

// What the engine reads of the Matrix session it serves, at each use: the current client (null when there is
// none) and the session generation under which a result stays valid.
struct CryptoSessionAccess
{
    std::function<matrix::Client*()> currentClient;
    std::function<qint64()> sessionGeneration;
};

// The application's end-to-end encryption engine over the client layer's encryption: starting it makes sure
// the account's pickle key exists in the vault, opens (or imports, or creates) the device's Olm account,
// installs the client's encryption hooks and uploads the device and one-time keys; the device list and renames
// go to the server. Every secret the device comes to hold (shared by another device of ours after a
// verification, or unlocked) is kept in the vault (CachedSecretVault) and held again at the next start of the
// account's encryption. The process has one, owned by the Matrix session service; its state outlives sign-out,
// account switches and sign-ins, and every operation reads the session's current client at each use.
class MatrixCryptoService final : public SessionCrypto
{
public:
    // The one engine of the process: the one MatrixService::instance() runs on.
    static MatrixCryptoService& instance();

    // vault null: MatrixSecureStore::instance()
    explicit MatrixCryptoService(MatrixSecureStore* vault = nullptr);
    ~MatrixCryptoService() override;

    // Binds the engine to the session it serves; the session does this when it takes the engine.
    void bindSession(CryptoSessionAccess access);

    // Set only by the recovery-key restore: whether that restore found the server's key backup empty.
    bool lastRestoreBackupEmpty = false;

    void startLibrary() override;
    QCoro::Task<void> initializeEncryption(matrix::Client* client) override;
    QCoro::Task<bool> shouldPromptForRecovery(matrix::Client* client) override;
    QCoro::Task<std::optional<std::vector<matrix::Device>>> getDevicesDeduped(matrix::Client* client) override;
    QCoro::Task<void> updateDeviceDisplayName(matrix::Client* client, QString deviceId, QString name) override;
    QString pickledAccount(matrix::Client* client) const override;
    void forgetClient(matrix::Client* client) override;
    void setBackupRequestGate(matrix::Client* client, BackupRequestGate gate) override;
    matrix::e2ee::VerificationManager* verificationManager(matrix::Client* client) const override;
    matrix::e2ee::SecretSharing* secretSharing(matrix::Client* client) const override;
    matrix::e2ee::BackupManager* keyBackup(matrix::Client* client) const override;
    bool hasActiveVerification(matrix::Client* client) const override;
    matrix::e2ee::CryptoMachine* cryptoMachine(matrix::Client* client) const override;
    QCoro::Task<void> refreshDeviceKeysForUsers(matrix::Client* client, QStringList userIds) override;
    QCoro::Task<void> requestRoomKey(matrix::Client* client, QString roomId, QString sessionId,
        QString senderKey) override;

private:
    struct DeviceCache;
    struct DeviceKeyRuns;
    // The session's current client; throws MatrixServiceError "Matrix client not initialized" when there is
    // none (or the engine serves no session).
    matrix::Client& client_() const;
    // The session generation now; 0 when the engine serves no session.
    qint64 sessionGeneration_() const;
    MatrixSecureStore& vault() const;
    bool runsFor(matrix::Client* client) const;
    void startEncryption(matrix::Client& client, const QByteArray& pickleKey, const QString& storedAccount);
    void keepCachedSecret(const QString& userId, const QString& name);
    QCoro::Task<void> holdStoredSecrets(QPointer<matrix::Client> client, QString userId);

    MatrixSecureStore* vault_ = nullptr;
    CryptoSessionAccess session_;
    std::shared_ptr<DeviceCache> devices_;
    std::shared_ptr<DeviceKeyRuns> deviceKeyRuns_;
    // The backup request gate of the client last made, and that client.
    QPointer<matrix::Client> gateClient_;
    BackupRequestGate backupGate_;
    // The encryption of the current client; one client at a time.
    QPointer<matrix::Client> encryptedClient_;
    std::unique_ptr<matrix::e2ee::ClientEncryption> encryption_;
    std::unique_ptr<matrix::e2ee::BackupManager> backup_;
    // Set while stored secrets are held again, so that they are not written back.
    bool holdingStoredSecrets_ = false;
    // False once the service is gone, for work that finishes after it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // -- encryption start, status queries and the post-login gate; device keys and device sessions
public:
    // Refuses, with a WARN line, every room-key request of another device that the library hands over; one
    // subscription at a time, on the client's machine.
    void setupKeySharingListeners(matrix::Client& client);
    bool isEncryptionEnabled() const;
    QCoro::Task<KeyBackupState> getKeyBackupState();
    bool isDeviceVerified() const;
    // "enabled", "hasSecretStorage", "isCached".
    QCoro::Task<QMap<QString, bool>> getCrossSigningStatus();
    bool isCrossSigningEnabled() const;
    QCoro::Task<bool> hasSecretStorage();
    // Never fails: a failing probe counts as false.
    QCoro::Task<EncryptionGateRequirement> checkEncryptionGateRequirement();
    QCoro::Task<bool> hasExistingBackup();
    QCoro::Task<bool> hasExistingCrossSigning();
    // Another signed-in device of the account whose device keys the server hands out.
    QCoro::Task<bool> hasOtherActiveDevices();

    QCoro::Task<void> refreshOwnDeviceKeys();
    // Marks our master key trusted when this device holds its private key or signed it, and signs this device
    // with the held self-signing key when it is not cross-signed yet. Never fails.
    QCoro::Task<void> ensureOwnCrossSigningTrustState(matrix::Client* client = nullptr);
    QCoro::Task<std::vector<matrix::StoredDevice>> getMyDevices();
    QCoro::Task<std::vector<matrix::StoredDevice>> getUnverifiedDevices();
    std::optional<QString> currentDeviceId() const;

    // This device first, then the others by last activity; from the local keys alone when the server is slow.
    QCoro::Task<std::vector<DeviceSessionInfo>> getDetailedSessions();
    // Deletes the devices (never this one) at the server; the number asked for. A 401 asking for user-
    // interactive authentication comes out unchanged; "No active session" / "Session changed" as state errors.
    QCoro::Task<int> removeSessions(QStringList deviceIds, std::optional<nlohmann::json> authData = std::nullopt);
    QCoro::Task<int> removeAllOtherSessions(QStringList deviceIds,
        std::optional<nlohmann::json> authData = std::nullopt);
    QCoro::Task<void> removeSession(QString deviceId, std::optional<nlohmann::json> authData = std::nullopt);
    QCoro::Task<void> forceSyncAndUploadDeviceKeys();

    // What the repair of mismatched sessions uses of the room service, once it exists: the events of a room's
    // open timeline (none without one), dropping decrypted bodies it keeps, and re-emitting a room's messages.
    struct RoomRepairAccess {
        std::function<std::optional<std::vector<matrix::Event>>(const QString& roomId)> timelineFor;
        std::function<void(const QStringList& eventIds)> invalidateDecryptedBodyCache;
        std::function<void(const QString& roomId)> refreshTimeline;
    };
    void bindRoomRepair(RoomRepairAccess rooms);
    // Reloads from the online key backup the sessions of the room's messages that failed on a mismatched session
    // configuration and decrypts them again; how many became readable. Throws without a client.
    QCoro::Task<int> repairMismatchedSessionConfigs(QString roomId);

    // How long the session list waits for the own key refresh, then for the server's device list.
    static constexpr int kSessionKeyRefreshWaitMs = 1500;
    static constexpr int kSessionDeviceListWaitMs = 8000;

private:
    std::vector<DeviceSessionInfo> localSessionRows(matrix::Client& client) const;
    QCoro::Task<void> enableHeldBackup(QPointer<matrix::Client> client);
    QMetaObject::Connection roomKeyRequestSubscription_;
    RoomRepairAccess rooms_;

    // -- setup and restore: secret storage, cross-signing and key backup set-up, reset and restore --
public:
    // What the server says of the account's default secret-storage key.
    enum class ServerSecretStorageState { present, absent, unknown };
    // One answer to a UIA round of a bootstrap: the auth to submit, or the text to cancel the request with.
    struct BootstrapUiaAnswer
    {
        std::optional<nlohmann::json> submit;
        QString cancelText;
    };

    // Set-up for an account without secret storage: creates it, the cross-signing keys and a backup version,
    // answering UIA with the account password; the new recovery key, which is kept in the vault. Never wipes.
    QCoro::Task<QString> bootstrapSecretStorage(std::optional<QString> accountPassword);
    // Reset: replaces secret storage (under passphrase when not empty), cross-signing and the backup.
    QCoro::Task<std::optional<QString>> bootstrapCrossSigning(QString passphrase,
        std::optional<QString> accountPassword);
    // One UIA round of a bootstrap run; the two sets (request ids by session) live as long as the run.
    static BootstrapUiaAnswer handleBootstrapUiaEvent(QSet<QString>& dummyTried, QSet<QString>& passwordTried,
        const matrix::UiaState& request, const std::optional<QString>& userId,
        const std::optional<QString>& accountPassword);
    // Uploads the room keys waiting for the backup; fails (after an ERROR line) with the library's error.
    QCoro::Task<void> setupKeyBackup();
    QCoro::Task<void> storeRecoveryKey(QString recoveryKey);
    QCoro::Task<std::optional<QString>> getRecoveryKey();
    // Whether a reset may destroy keys: true unless the server says there is nothing. Never fails.
    QCoro::Task<bool> accountMayHaveExistingKeys();

    // Restores the room keys from the backup after unlocking secret storage.
    QCoro::Task<void> restoreKeyBackup(QString recoveryKey);
    QCoro::Task<void> restoreKeyBackupWithPassphrase(QString passphrase);
    // Retries the room's undecryptable messages in the background; returns at once.
    void attemptDecryptionRetry(const QString& roomId);

    // The room service's hooks around a restore; it sets them while it exists (null: none).
    void setKeyRestoreHooks(std::shared_ptr<KeyRestoreHooks> hooks);
    const std::shared_ptr<KeyRestoreHooks>& keyRestoreHooks() const { return restoreHooks_; }

private:
    enum class BootstrapFlow;
    struct RestoreCredential;
    QCoro::Task<ServerSecretStorageState> serverSecretStorageDefaultKeyState_();
    QCoro::Task<std::optional<QString>> runBootstrap_(BootstrapFlow flow, QString passphrase,
        std::optional<QString> accountPassword);
    QCoro::Task<void> preflightKeys_();
    // refreshOwnDeviceKeys with its failure only logged; whether it succeeded.
    QCoro::Task<bool> refreshOwnKeysQuietly_();
    QCoro::Task<void> restoreWith_(RestoreCredential credential);
    QCoro::Task<void> downloadBackupKeys_();
    void triggerBackgroundDecryptionRetry_(const std::optional<QString>& roomId);
    matrix::Client* currentClientOrNull_() const;
    // The current client's running encryption; throws MatrixServiceError "Encryption not enabled" without.
    matrix::e2ee::ClientEncryption& requireEncryption_();

    std::shared_ptr<KeyRestoreHooks> restoreHooks_;

    // ---- Verification: device-verification starts, the register of verifications, QR completion, the
    // steps of the verification coordinator and the send guard of verification starts
public:
    // Starts a to-device verification of another device of ours; fails with DeviceVerificationStartException
    // (targetUnavailable at once for no user, an empty id or this device's id). A second call for the same
    // device in the same session while one runs gets the same result.
    QCoro::Task<std::shared_ptr<matrix::e2ee::KeyVerification>> startDeviceVerification(QString deviceId);
    // Runs the action through the paused start of this verification, or alone when there is none.
    QCoro::Task<void> continueDeviceVerificationStart(std::shared_ptr<matrix::e2ee::KeyVerification> verification,
        std::function<QCoro::Task<void>()> action);
    void syncSasStarterRole(matrix::e2ee::KeyVerification& verification);
    void trackVerification(const std::shared_ptr<matrix::e2ee::KeyVerification>& verification);
    void releaseVerification(const std::shared_ptr<matrix::e2ee::KeyVerification>& verification);
    // A tracked verification of this client that is neither done nor failed; neither binds nor prunes.
    bool hasUnfinishedVerification(matrix::Client* client) const;
    // Fresh keys of both users before a QR step; the scanned code's key is only compared. Never fails.
    QCoro::Task<void> prepareVerificationKeys(std::shared_ptr<matrix::e2ee::KeyVerification> verification,
        std::optional<QByteArray> scannedQrBytes);
    // After a QR verification: cross-signs what it verified and, for another device of ours, fetches the
    // secrets from it and restores the room keys. Never fails.
    QCoro::Task<void> finalizeQrVerification(std::shared_ptr<matrix::e2ee::KeyVerification> verification);
    // The engine's steps for VerificationCoordinator.
    VerificationCoordinatorSteps& verificationSteps();
    // For the session's request layer.
    std::shared_ptr<VerificationSendGuard> verificationSendGuard() const;
    // The start of one device's verification, for tests of the start's limits: `limit` instead of 20 s.
    void setVerificationStartLimit(std::chrono::milliseconds limit);

private:
    struct VerificationRegister;
    class EngineVerificationSteps;
    VerificationRegister& verificationRegister() const;
    QString clientIdentity(const matrix::Client* client) const;
    matrix::Client* clientOf(const std::shared_ptr<matrix::e2ee::KeyVerification>& verification) const;
    QCoro::Task<void> syncSecretsAndBackupAfterVerification(QPointer<matrix::Client> client, QString deviceId);

    std::shared_ptr<VerificationRegister> verificationRegister_;
    std::shared_ptr<EngineVerificationSteps> verificationSteps_;
};

} // namespace zv
