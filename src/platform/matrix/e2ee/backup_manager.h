#pragma once

#include "platform/matrix/e2ee/key_backup.h"
#include "platform/matrix/store/crypto_types.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Api;
class CryptoStore;
}

namespace matrix::e2ee {

class CryptoMachine;

// A version of the online key backup as GET /room_keys/version gives it.
struct BackupVersion {
    QString version;
    QString algorithm;
    nlohmann::json authData = nlohmann::json::object();
    qint64 count = 0;
    QString etag;

    // nullopt unless version and algorithm are strings and auth_data an object.
    static std::optional<BackupVersion> fromJson(const nlohmann::json& object);
};

// One sealed session of a backup answer, and what opening it gave.
struct SealedBackupSession {
    QString roomId;
    QString sessionId;
    nlohmann::json sessionData;
};
struct OpenedBackupSession {
    QString roomId;
    QString sessionId;
    std::optional<BackedUpRoomKey> key; // nullopt when it did not open
};

// Opens every session with the raw backup private key, in the order given. Pure and thread-safe: it makes
// its own key object, so it runs on a worker on copies. A session that does not open gives an empty key;
// the others go on.
std::vector<OpenedBackupSession> openBackupSessions(QByteArray privateKey, std::vector<SealedBackupSession> sealed);
// The same for the body of a whole backup's answer (GET /room_keys/keys), which it parses first, so that a
// worker does both. Throws MatrixException (malformed response) when the body is not JSON.
std::vector<OpenedBackupSession> openBackupAnswer(QByteArray privateKey, QByteArray body);

// The online key backup of one device: versions on the server, the upload of our room keys in batches after
// they arrive, and their restore (all, one room, one session).
//
// Room keys go only to a version we trust (backupTrust: its private key is held, or its auth_data is signed by
// our trusted master key or one of our verified devices); an untrusted version is refused by enable(). Keys
// restored from it are stored as not trusted for authenticity. The private key is held in memory only.
class BackupManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kUploadBatchSize = 100;
    // How long after a new room key the next upload starts, so that keys arriving together go in one batch.
    static constexpr int kUploadDelayMs = 1000;
    // The longest a restore stores keys before it lets the event loop run.
    static constexpr int kImportSliceMs = 10;
    // Restored keys stored in one transaction.
    static constexpr int kImportPageSize = 100;

    // How a restore went: sessions in the answer, sessions stored, and sessions that did not open or fit.
    struct RestoreResult {
        int total = 0;
        int imported = 0;
        int failed = 0;
    };

    // api, store and machine must outlive the manager.
    BackupManager(std::shared_ptr<Api> api, CryptoStore& store, CryptoMachine& machine, QObject* parent = nullptr);
    ~BackupManager() override;

    // The server's current version; nullopt when it has none (M_NOT_FOUND).
    QCoro::Task<std::optional<BackupVersion>> currentVersion();
    // Creates a version for the key pair of privateKey, its auth_data signed by this device and, when
    // masterKeySeed is not empty, by our master key. Returns the new version id. Does not enable it.
    QCoro::Task<QString> createVersion(QByteArray privateKey, QByteArray masterKeySeed = {});
    // Deletes a version; the one in use is disabled first.
    QCoro::Task<void> deleteVersion(QString version);

    // Why the version is trusted by this device (Untrusted when it is not), with privateKey (may be empty) as
    // the private key we would hold.
    BackupTrust trustOf(const BackupVersion& version, const QByteArray& privateKey = {}) const;

    // Takes the server's current version into use: for upload when it is trusted, for restore too when
    // privateKey (raw 32 bytes, from secret storage or the user) belongs to it. Throws E2eeError: BadKey when
    // privateKey does not belong to the version, Mismatch when the version is not trusted or there is none.
    QCoro::Task<BackupVersion> enable(QByteArray privateKey = {});
    void disable();
    bool isEnabled() const { return !version_.isEmpty(); }
    // Enabled and holding the private key: restores work.
    bool canRestore() const { return isEnabled() && !privateKey_.isEmpty(); }
    QString version() const { return version_; }

    // Admission of each upload request (the session's backup request limiter): awaited before the request goes
    // out; what it gives is held until the server answered. A failure of the gate fails the upload, and its keys
    // stay waiting for the next one.
    using RequestGate = std::function<QCoro::Task<std::shared_ptr<void>>()>;
    void setRequestGate(RequestGate gate) { gate_ = std::move(gate); }

    // Uploads the room keys waiting for backup in batches until none is left; the number this call uploaded.
    // When another upload runs, waits for it first (its keys count there).
    QCoro::Task<int> uploadPendingKeys();
    // Upload shortly after every new room key (only while enabled).
    void setAutomaticUpload(bool on);

    QCoro::Task<RestoreResult> restoreAll();
    // Stores sessions opened elsewhere (openBackupSessions) as a restore does: a page of kImportPageSize per
    // transaction, letting the event loop run every kImportSliceMs. Throws E2eeError(Mismatch) when the backup
    // is disabled or replaced meanwhile.
    QCoro::Task<RestoreResult> importOpened(std::vector<OpenedBackupSession> opened);
    QCoro::Task<RestoreResult> restoreRoom(QString roomId);
    // A session the backup does not hold gives an empty result. requestContext goes on the request
    // (RequestOptions::context): a BackupRequestOutcome run's context lets the request layer tell whether the
    // server holds the key.
    QCoro::Task<RestoreResult> restoreSession(QString roomId, QString sessionId, QVariant requestContext = {});

signals:
    void keysUploaded(int count);
    void uploadFailed(const QString& reason);
    // An upload ended, with or without keys, or failed.
    void uploadSettled();

private:
    QCoro::Task<int> runUploads();
    QCoro::Task<int> uploadBatch(std::vector<InboundGroupSessionRecord> sessions);
    QCoro::Task<RestoreResult> restore(std::vector<SealedBackupSession> sealed);
    // Runs open on a worker with a copy of the private key, then stores what it opened.
    using Opening = std::function<std::vector<OpenedBackupSession>(QByteArray privateKey)>;
    QCoro::Task<RestoreResult> openAndImport(Opening open);
    // Stores what was opened, for the version that was in use when the restore began.
    QCoro::Task<RestoreResult> importOpened(std::vector<OpenedBackupSession> opened, QString version);
    QCoro::Task<nlohmann::json> fetchKeys(QStringList segments, QVariant requestContext = {});
    void scheduleUpload();
    QCoro::Task<void> automaticUpload();

    std::shared_ptr<Api> api_;
    CryptoStore& store_;
    CryptoMachine& machine_;
    QString version_;
    QString publicKey_;
    QByteArray privateKey_;
    bool uploading_ = false;
    bool uploadAgain_ = false;
    bool automatic_ = false;
    QTimer uploadTimer_;
    RequestGate gate_;
    std::shared_ptr<bool> alive_;
};

} // namespace matrix::e2ee
