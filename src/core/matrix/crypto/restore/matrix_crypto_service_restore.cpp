// Restore of the room keys from the online key backup after the user gave the recovery key or the
// passphrase, and the background decryption retry of a room.
#include "core/matrix/crypto/matrix_crypto_service.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/crypto/restore/key_restore_hooks.h"
#include "core/matrix/crypto/setup/backup_summary.h"
#include "core/services/app_log_service.h"
#include "platform/async/timeout.h"
#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_access.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <typeinfo>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

// What unlocks secret storage, and the texts a restore with it fails with.
struct MatrixCryptoService::RestoreCredential
{
    bool passphrase = false;
    QString secret;
};

namespace {

constexpr auto kRecoveryKeyUnlockLimit = 12s;
constexpr auto kOwnKeysLimit = 8s;
constexpr auto kCacheSecretsLimit = 20s;
constexpr auto kMissingSecretsLimit = 8s;

const QString kDownloadFailed =
    u"Không tải được khoá tin nhắn từ bản sao lưu. Vui lòng kiểm tra kết nối mạng và thử lại."_s;

QString noStoreText(bool byPassphrase)
{
    return byPassphrase ? u"No SSSS key found on server"_s : u"No SSSS key found on server. Please setup security first."_s;
}

QString wrongSecretText(bool byPassphrase)
{
    return byPassphrase ? u"Mật khẩu bảo mật không đúng. Vui lòng thử lại."_s
                        : u"Khóa phục hồi không đúng hoặc không khớp với bản sao lưu trên máy chủ."_s;
}

QString backupNotReadyText(bool byPassphrase)
{
    return byPassphrase ? u"Kho khoá đã mở nhưng khoá giải mã tin nhắn chưa sẵn sàng. Vui lòng thử lại; nếu vẫn lỗi, "
                          u"bản sao lưu trên máy chủ có thể không khớp với mật khẩu bảo mật này."_s
                        : u"Kho khoá đã mở nhưng khoá giải mã tin nhắn chưa sẵn sàng. Vui lòng thử lại; nếu vẫn lỗi, "
                          u"bản sao lưu trên máy chủ có thể không khớp với khoá phục hồi này."_s;
}

QString failureName(const std::exception& failure)
{
    if (const auto* service = dynamic_cast<const MatrixServiceError*>(&failure))
        return service->message();
    return QString::fromLatin1(typeid(failure).name());
}

QCoro::Task<void> noBegin()
{
    co_return;
}

QCoro::Task<matrix::e2ee::SecretStorageKey> unlockWithRecoveryKey(QString keyId,
    matrix::e2ee::SecretStorageKeyDescription description, QString recoveryKey)
{
    co_return matrix::e2ee::SecretStorageAccess::unlockWithRecoveryKey(keyId, description, recoveryKey);
}

// Reads every shared secret the unlocked store holds and keeps those that belong to the account.
QCoro::Task<void> cacheStoredSecrets(std::shared_ptr<matrix::Api> api, QString userId,
    matrix::e2ee::SecretStorageKey key, QPointer<matrix::e2ee::SecretSharing> secrets)
{
    matrix::e2ee::SecretStorageAccess storage(api, userId);
    for (const QString& name : matrix::e2ee::SecretSharing::sharedSecretNames()) {
        auto reading = storage.readSecret(name, key);
        std::optional<QByteArray> text = co_await std::move(reading);
        if (!text)
            continue;
        if (!secrets)
            throw std::runtime_error("the encryption of the client has stopped");
        if (!secrets->isCached(name) && !secrets->cacheSecret(name, *text))
            qWarning().noquote() << u"⚠️ [MatrixCrypto] Bí mật trong kho không khớp khoá của tài khoản:"_s << name;
        text->fill('\0');
    }
}

QCoro::Task<void> requestMissing(QPointer<matrix::e2ee::SecretSharing> secrets)
{
    if (!secrets)
        co_return;
    auto asking = secrets->requestMissingSecrets(u"*"_s);
    co_await std::move(asking);
}

// Pushes this device's own room keys to the backup after a restore; only logs.
QCoro::Task<void> uploadOwnKeys(QPointer<matrix::e2ee::BackupManager> backup)
{
    try {
        if (!backup)
            co_return;
        auto uploading = backup->uploadPendingKeys();
        co_await std::move(uploading);
        if (!backup)
            co_return;
        auto reading = backup->currentVersion();
        std::optional<matrix::e2ee::BackupVersion> version = co_await std::move(reading);
        AppLogService::info(u"Đã đẩy khoá cục bộ lên bản sao lưu sau khi mở kho: "_s + backupSummary(version),
            u"E2EE"_s);
    } catch (const std::exception& failure) {
        AppLogService::WarnOptions options;
        options.tag = u"E2EE"_s;
        AppLogService::warn(u"Không đẩy được khoá cục bộ lên bản sao lưu: "_s + QString::fromUtf8(failure.what()),
            options);
    }
}

QCoro::Task<void> restoreEverything(QPointer<matrix::e2ee::BackupManager> backup)
{
    if (!backup)
        throw std::runtime_error("the encryption of the client has stopped");
    auto restoring = backup->restoreAll();
    matrix::e2ee::BackupManager::RestoreResult result = co_await std::move(restoring);
    qDebug().noquote() << u"🔐 [MatrixCrypto] Khoá phòng từ bản sao lưu:"_s << result.imported << u"/"_s
                       << result.total << u"(lỗi"_s << result.failed << u")"_s;
}

QCoro::Task<void> restoreRoom(QPointer<matrix::e2ee::BackupManager> backup, QString roomId)
{
    if (!backup)
        co_return;
    auto restoring = backup->restoreRoom(roomId);
    co_await std::move(restoring);
}

void runDetached(QCoro::Task<void> task)
{
    // A detached task owns its frame; failures are handled inside.
    [](QCoro::Task<void> work) -> QCoro::Task<void> {
        try {
            co_await std::move(work);
        } catch (const std::exception& failure) {
            qDebug().noquote() << u"⚠️ [MatrixCrypto]"_s << typeid(failure).name() << failure.what();
        }
    }(std::move(task));
}

} // namespace

QCoro::Task<void> restoreInboundGroupSessions(std::function<QCoro::Task<void>()> begin, std::function<void()> clear,
    std::function<QCoro::Task<void>()> loadAll)
{
    co_await begin();
    clear();
    co_await loadAll();
}

void MatrixCryptoService::setKeyRestoreHooks(std::shared_ptr<KeyRestoreHooks> hooks)
{
    restoreHooks_ = std::move(hooks);
}

QCoro::Task<void> MatrixCryptoService::downloadBackupKeys_()
{
    const std::shared_ptr<KeyRestoreHooks> hooks = restoreHooks_;
    matrix::e2ee::ClientEncryption& encryption = requireEncryption_();
    const QPointer<matrix::e2ee::BackupManager> backup(backup_.get());
    const QPointer<matrix::e2ee::ClientEncryption> machineOwner(&encryption);
    matrix::e2ee::CryptoMachine* machine = &encryption.machine();
    std::function<QCoro::Task<void>()> begin = &noBegin;
    if (hooks && hooks->beginAutomaticKeyRestore)
        begin = hooks->beginAutomaticKeyRestore;
    std::exception_ptr failure;
    try {
        auto restoring = restoreInboundGroupSessions(
            begin,
            [machineOwner, machine] {
                if (machineOwner)
                    machine->clearInboundCache();
            },
            [backup] { return restoreEverything(backup); });
        co_await std::move(restoring);
    } catch (const std::exception& error) {
        failure = std::current_exception();
        AppLogService::ErrorOptions options;
        options.tag = u"E2EE"_s;
        options.error = QString::fromUtf8(error.what());
        AppLogService::error(u"Tải khoá phòng từ bản sao lưu thất bại"_s, options);
    }
    if (hooks && hooks->finishAutomaticKeyRestore)
        hooks->finishAutomaticKeyRestore();
    if (failure)
        throw MatrixServiceError(kDownloadFailed, std::nullopt, failure);
}

QCoro::Task<void> MatrixCryptoService::restoreKeyBackup(QString recoveryKey)
{
    RestoreCredential credential;
    credential.secret = std::move(recoveryKey);
    auto restoring = restoreWith_(std::move(credential));
    co_await std::move(restoring);
}

QCoro::Task<void> MatrixCryptoService::restoreKeyBackupWithPassphrase(QString passphrase)
{
    RestoreCredential credential;
    credential.passphrase = true;
    credential.secret = std::move(passphrase);
    auto restoring = restoreWith_(std::move(credential));
    co_await std::move(restoring);
}

QCoro::Task<void> MatrixCryptoService::restoreWith_(RestoreCredential credential)
{
    const bool byPassphrase = credential.passphrase;
    try {
        requireEncryption_();
        matrix::Client& client = client_();
        const QString userId = client.userId();
        const std::shared_ptr<matrix::Api> api = client.sharedApi();
        matrix::e2ee::SecretStorageAccess storage(api, userId);

        // The default key id as the last sync brought it, else as the server has it now.
        std::optional<QString> keyId;
        if (auto synced = client.store().accountData().get(u"m.secret_storage.default_key"_s)) {
            const QString id = platform::json::readString(*synced, "key");
            if (!id.isEmpty())
                keyId = id;
        }
        if (!keyId) {
            try {
                auto reading = storage.defaultKeyId();
                keyId = co_await std::move(reading);
            } catch (const std::exception& failure) {
                qDebug().noquote() << u"⚠️ [MatrixCrypto] Không đọc được khoá mặc định:"_s << typeid(failure).name();
            }
        }
        if (!keyId || keyId->isEmpty())
            throw MatrixServiceError(noStoreText(byPassphrase));

        auto describing = storage.keyDescription(*keyId);
        std::optional<matrix::e2ee::SecretStorageKeyDescription> description = co_await std::move(describing);
        if (!description)
            throw MatrixServiceError(noStoreText(byPassphrase));
        qDebug().noquote() << u"🔐 [MatrixCrypto] Mở kho khoá" << *keyId << u"passphrase:"_s
                           << description->passphrase.has_value();

        matrix::e2ee::SecretStorageKey key;
        try {
            if (byPassphrase) {
                auto unlocking = matrix::e2ee::SecretStorageAccess::unlockWithPassphrase(*keyId, *description,
                    credential.secret);
                key = co_await std::move(unlocking);
            } else {
                auto unlocking = platform::async::withTimeout(
                    unlockWithRecoveryKey(*keyId, *description, credential.secret),
                    std::chrono::duration_cast<std::chrono::milliseconds>(kRecoveryKeyUnlockLimit));
                key = co_await std::move(unlocking);
            }
        } catch (const std::exception& failure) {
            qDebug().noquote() << u"⚠️ [MatrixCrypto] Không mở được kho khoá:"_s << typeid(failure).name();
            throw MatrixServiceError(wrongSecretText(byPassphrase));
        }
        credential.secret.fill(u'\0');

        try {
            auto refreshing = platform::async::withTimeout(refreshOwnKeysQuietly_(),
                std::chrono::duration_cast<std::chrono::milliseconds>(kOwnKeysLimit));
            co_await std::move(refreshing);
        } catch (const std::exception&) {
        }

        try {
            matrix::e2ee::ClientEncryption& encryption = requireEncryption_();
            auto caching = platform::async::withTimeout(
                cacheStoredSecrets(api, userId, key, QPointer<matrix::e2ee::SecretSharing>(&encryption.secrets())),
                std::chrono::duration_cast<std::chrono::milliseconds>(kCacheSecretsLimit));
            co_await std::move(caching);
            co_await ensureOwnCrossSigningTrustState();
        } catch (const std::exception& failure) {
            AppLogService::ErrorOptions options;
            options.tag = u"E2EE"_s;
            options.error = QString::fromUtf8(failure.what());
            AppLogService::error(u"Không nạp được khoá megolm vào kho bí mật (SSSS)"_s, options);
            throw MatrixServiceError(
                u"Đã mở được kho khoá nhưng không tải xong khoá giải mã. Vui lòng kiểm tra kết nối mạng và thử lại."_s);
        }

        // The backup goes into use with the key just cached, when this device does not use it yet.
        matrix::e2ee::ClientEncryption& encryption = requireEncryption_();
        matrix::e2ee::BackupManager* backup = backup_.get();
        if (!backup->canRestore()) {
            std::optional<QByteArray> text = encryption.secrets().secret(u"m.megolm_backup.v1"_s);
            if (text) {
                QByteArray raw = platform::crypto::decodeUnpaddedBase64(*text).value_or(QByteArray());
                text->fill('\0');
                try {
                    auto enabling = backup->enable(raw);
                    raw.fill('\0');
                    co_await std::move(enabling);
                } catch (const std::exception& failure) {
                    raw.fill('\0');
                    qDebug().noquote() << u"⚠️ [MatrixCrypto] Không bật được bản sao lưu:"_s << failure.what();
                }
            }
        }
        if (!runsFor(&client_()) || !backup_ || !backup_->canRestore())
            throw MatrixServiceError(backupNotReadyText(byPassphrase));

        if (!byPassphrase) {
            bool empty = false;
            try {
                auto reading = backup_->currentVersion();
                std::optional<matrix::e2ee::BackupVersion> version = co_await std::move(reading);
                if (version && version->count == 0) {
                    empty = true;
                    AppLogService::WarnOptions options;
                    options.tag = u"E2EE"_s;
                    AppLogService::warn(u"Bản sao lưu khoá trên máy chủ RỖNG (version="_s + version->version
                            + u", count=0). Khôi phục sẽ không lấy được tin nhắn cũ nào."_s,
                        options);
                }
            } catch (const std::exception& failure) {
                qDebug().noquote() << u"⚠️ [MatrixCrypto] Không đọc được bản sao lưu:"_s << typeid(failure).name();
            }
            lastRestoreBackupEmpty = empty;
        }

        co_await downloadBackupKeys_();

        if (!byPassphrase)
            runDetached(uploadOwnKeys(QPointer<matrix::e2ee::BackupManager>(backup_.get())));
        if (runsFor(currentClientOrNull_())) {
            const QPointer<matrix::e2ee::SecretSharing> secrets(&encryption_->secrets());
            try {
                if (byPassphrase) {
                    co_await requestMissing(secrets);
                } else {
                    auto asking = platform::async::withTimeout(requestMissing(secrets),
                        std::chrono::duration_cast<std::chrono::milliseconds>(kMissingSecretsLimit));
                    co_await std::move(asking);
                }
            } catch (const std::exception& failure) {
                qDebug().noquote() << u"⚠️ [MatrixCrypto] Không xin được bí mật còn thiếu:"_s << typeid(failure).name();
            }
        }
        triggerBackgroundDecryptionRetry_(std::nullopt);
        if (byPassphrase && restoreHooks_ && restoreHooks_->refreshAllTimelines)
            restoreHooks_->refreshAllTimelines();
    } catch (const std::exception& failure) {
        credential.secret.fill(u'\0');
        qDebug().noquote() << u"⚠️ [MatrixCrypto] Khôi phục bản sao lưu thất bại:"_s << failureName(failure);
        throw;
    }
}

void MatrixCryptoService::attemptDecryptionRetry(const QString& roomId)
{
    qDebug().noquote() << u"🔐 [MatrixCrypto] Thử giải mã lại phòng"_s << roomId;
    triggerBackgroundDecryptionRetry_(roomId);
}

void MatrixCryptoService::triggerBackgroundDecryptionRetry_(const std::optional<QString>& roomId)
{
    const std::shared_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive, roomId] {
        if (!*alive)
            return;
        runDetached([](MatrixCryptoService* self, std::shared_ptr<bool> alive,
                        std::optional<QString> room) -> QCoro::Task<void> {
            matrix::Client& client = self->client_();
            runDetached(client.oneShotSync(30s));
            if (!room || room->isEmpty())
                co_return;
            const std::shared_ptr<KeyRestoreHooks> hooks = self->restoreHooks_;
            matrix::e2ee::BackupManager* backup = self->keyBackup(&client);
            if (client.room(*room) && backup && hooks && hooks->loadAutomaticRoomKeysFromBackup) {
                const QPointer<matrix::e2ee::BackupManager> guard(backup);
                const QString roomId = *room;
                try {
                    co_await hooks->loadAutomaticRoomKeysFromBackup(roomId,
                        [guard, roomId] { return restoreRoom(guard, roomId); });
                } catch (const std::exception& failure) {
                    qDebug().noquote() << u"⚠️ [MatrixCrypto] Tải khoá phòng từ bản sao lưu thất bại:"_s
                                       << typeid(failure).name();
                }
            }
            if (*alive && hooks && hooks->refreshTimeline)
                hooks->refreshTimeline(*room);
        }(this, alive, roomId));
    });
}

} // namespace zv
