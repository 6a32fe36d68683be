#include "core/matrix/crypto/matrix_crypto_service.h"

#include "core/matrix/accounts/matrix_service_error.h"

#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/crypto/cached_secret_vault.h"
#include "core/services/app_log_service.h"
#include "platform/async/shared_task.h"
#include "platform/crypto/base64.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/olm_library.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

#include <stdexcept>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qint64 kDeviceListReuseMs = 5000;

// Writes one secret the device now holds into the vault; runs detached, so a failure is only logged.
QCoro::Task<void> keepSecret(MatrixSecureStore* vault, QString userId, QString name, QByteArray text)
{
    try {
        CachedSecretVault secrets(*vault);
        auto storing = secrets.store(userId, name, text);
        text.fill('\0');
        co_await storing;
    } catch (const std::exception& failure) {
        qWarning().noquote() << u"⚠️ [MatrixCrypto] Không lưu được bí mật "_s << name << u": "_s
                             << typeid(failure).name();
    }
}

} // namespace

// The last device list of one account and the request under way, shared by concurrent callers.
struct MatrixCryptoService::DeviceCache
{
    QString userId;
    QString accessToken;
    std::optional<std::vector<matrix::Device>> devices;
    QElapsedTimer age;
    platform::async::SharedTask<std::optional<std::vector<matrix::Device>>> pending;
};

SessionCrypto::~SessionCrypto() = default;

// The device-list queries running, by machine and sorted users.
namespace {

using DeviceKeyRunTable = QHash<QString, zv::platform::async::SharedTask<void>>;

bool looksLikeUserId(const QString& id)
{
    const qsizetype colon = id.indexOf(u':');
    return id.startsWith(u'@') && colon > 1 && colon < id.size() - 1;
}

QCoro::Task<void> queryDeviceKeys(QPointer<QObject> machineObject, matrix::e2ee::CryptoMachine* machine,
    QStringList users, std::weak_ptr<DeviceKeyRunTable> runs, QString key)
{
    std::exception_ptr failure;
    try {
        if (!machineObject)
            throw std::runtime_error("The encryption of the client has stopped");
        auto query = machine->queryDeviceLists(users);
        co_await std::move(query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto table = runs.lock())
        table->remove(key);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

struct MatrixCryptoService::DeviceKeyRuns
{
    std::shared_ptr<DeviceKeyRunTable> running = std::make_shared<DeviceKeyRunTable>();
};

QCoro::Task<void> MatrixCryptoService::refreshDeviceKeysForUsers(matrix::Client* client, QStringList userIds)
{
    QStringList users;
    for (const QString& id : userIds) {
        const QString trimmed = id.trimmed();
        if (looksLikeUserId(trimmed) && !users.contains(trimmed))
            users.append(trimmed);
    }
    if (users.isEmpty() || !client || !client->isLogged())
        co_return;
    users.sort();
    matrix::e2ee::CryptoMachine* machine = cryptoMachine(client);
    if (!machine)
        throw std::runtime_error("End-to-end encryption is not running for this client");
    if (!deviceKeyRuns_)
        deviceKeyRuns_ = std::make_shared<DeviceKeyRuns>();
    const auto runs = deviceKeyRuns_->running;
    // A run of another session (an account switch between two calls) is never joined.
    const qint64 generation = sessionGeneration_();
    const QString key = QString::number(reinterpret_cast<quintptr>(machine), 16) + u'|'
        + QString::number(generation) + u'|' + users.join(u',');
    zv::platform::async::SharedTask<void> run;
    bool started = false;
    if (const auto found = runs->constFind(key); found != runs->constEnd()) {
        run = *found;
    } else {
        started = true;
        run = zv::platform::async::SharedTask<void>(
            queryDeviceKeys(QPointer<QObject>(machine), machine, users, std::weak_ptr<DeviceKeyRunTable>(runs), key));
        // A run that settled at once has already left the table.
        if (!run.isFinished())
            runs->insert(key, run);
    }
    const QPointer<matrix::Client> guard(client);
    const QString userId = client->userId();
    co_await run;
    if (!started)
        co_return;
    AppLogService::matrix(u"Đã tải device keys có mục tiêu cho "_s + QString::number(users.size())
        + u" user (không quét phòng)"_s);
    // Only while the session that asked is still the current one.
    const bool current = guard && session_.currentClient && session_.currentClient() == guard.data()
        && guard->isLogged() && guard->userId() == userId && sessionGeneration_() == generation;
    if (current && users.contains(userId)) {
        auto ensuring = ensureOwnCrossSigningTrustState(guard.data());
        co_await std::move(ensuring);
    }
}

void MatrixCryptoService::startLibrary()
{
    if (matrix::e2ee::olmLibraryVersion().isEmpty())
        throw std::runtime_error("the Olm library did not report a version");
}

MatrixCryptoService::MatrixCryptoService(MatrixSecureStore* vault)
    : vault_(vault)
{
}

MatrixCryptoService::~MatrixCryptoService()
{
    *alive_ = false;
}

MatrixSecureStore& MatrixCryptoService::vault() const
{
    return vault_ ? *vault_ : MatrixSecureStore::instance();
}

void MatrixCryptoService::bindSession(CryptoSessionAccess access)
{
    session_ = std::move(access);
}

matrix::Client& MatrixCryptoService::client_() const
{
    matrix::Client* client = session_.currentClient ? session_.currentClient() : nullptr;
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return *client;
}

qint64 MatrixCryptoService::sessionGeneration_() const
{
    return session_.sessionGeneration ? session_.sessionGeneration() : 0;
}

QCoro::Task<void> MatrixCryptoService::initializeEncryption(matrix::Client* client)
{
    if (!client || !client->isLogged())
        co_return;
    const QPointer<matrix::Client> guard(client);
    const QString userId = client->userId();
    bool started = false;
    if (encryptedClient_ != client || !encryption_) {
        forgetClient(encryptedClient_.data());
        const std::optional<QString> owner = userId;
        const QString keyText = co_await vault().getOrCreatePickleKey(owner);
        const auto key = platform::crypto::decodeBase64UrlPadded(keyText.toLatin1());
        if (!key || key->isEmpty())
            throw std::runtime_error("the pickle key of the account is malformed");
        const auto stored = co_await vault().getOlmAccount(userId);
        if (!guard || !guard->isLogged() || guard->userId() != userId)
            co_return;
        try {
            startEncryption(*client, *key, stored.value_or(QString()));
        } catch (const std::exception& failure) {
            qWarning().noquote() << u"⚠️ [MatrixCrypto] Không mở được tài khoản Olm: "_s << failure.what();
            throw;
        }
        started = true;
    }
    setupKeySharingListeners(*client);
    const QString pickled = encryption_->machine().exportAccount();
    if (!pickled.isEmpty())
        co_await vault().storeOlmAccount(pickled, userId);
    if (!guard || encryptedClient_ != guard)
        co_return;
    try {
        auto starting = encryption_->start();
        co_await std::move(starting);
    } catch (const std::exception& failure) {
        qWarning().noquote() << u"⚠️ [MatrixCrypto] Tải khoá thiết bị lên thất bại: "_s << failure.what();
    }
    // After the own device list: a stored cross-signing secret is held only for the account's public key.
    if (started) {
        auto holding = holdStoredSecrets(guard, userId);
        co_await holding;
    }
    try {
        if (guard && runsFor(guard.data())) {
            auto refreshing = refreshDeviceKeysForUsers(guard.data(), {userId});
            co_await std::move(refreshing);
        }
    } catch (const std::exception& failure) {
        qWarning().noquote() << u"⚠️ [MatrixCrypto] Không tải được khoá thiết bị của tài khoản: "_s << failure.what();
    }
    auto enabling = enableHeldBackup(guard);
    co_await std::move(enabling);
}

void MatrixCryptoService::startEncryption(matrix::Client& client, const QByteArray& pickleKey,
    const QString& storedAccount)
{
    auto encryption = std::make_unique<matrix::e2ee::ClientEncryption>(client, pickleKey, storedAccount);
    backup_ = std::make_unique<matrix::e2ee::BackupManager>(client.sharedApi(), client.store().crypto(),
        encryption->machine());
    encryption_ = std::move(encryption);
    encryptedClient_ = &client;
    if (gateClient_ == &client && backupGate_)
        backup_->setRequestGate(backupGate_);
    // Room keys that arrive or are made while the backup is in use go to it shortly after, in batches; it
    // waits until a trusted version is enabled.
    backup_->setAutomaticUpload(true);
    const QString userId = client.userId();
    QObject::connect(&encryption_->secrets(), &matrix::e2ee::SecretSharing::secretCached, encryption_.get(),
        [this, userId](const QString& name) { keepCachedSecret(userId, name); });
}

void MatrixCryptoService::keepCachedSecret(const QString& userId, const QString& name)
{
    if (holdingStoredSecrets_ || !encryption_)
        return;
    std::optional<QByteArray> text = encryption_->secrets().secret(name);
    if (!text)
        return;
    auto keeping = keepSecret(&vault(), userId, name, *text);
    text->fill('\0');
    // A backup key that arrives later (shared by another device of ours) takes the backup into use at once.
    if (name == u"m.megolm_backup.v1"_s)
        auto enabling = enableHeldBackup(encryptedClient_);
}

QCoro::Task<void> MatrixCryptoService::holdStoredSecrets(QPointer<matrix::Client> client, QString userId)
{
    const std::shared_ptr<bool> alive = alive_;
    CachedSecretVault stored(vault());
    auto loading = stored.load(userId);
    std::map<QString, QByteArray> secrets = co_await loading;
    if (*alive && client && runsFor(client.data()) && client->userId() == userId) {
        matrix::e2ee::SecretSharing& sharing = encryption_->secrets();
        holdingStoredSecrets_ = true;
        for (const auto& [name, text] : secrets) {
            // Kept as it is when it does not fit: a newer secret replaces it once one arrives.
            if (!sharing.isCached(name) && !sharing.cacheSecret(name, text))
                qWarning().noquote() << u"⚠️ [MatrixCrypto] Bí mật đã lưu không khớp khoá của tài khoản: "_s << name;
        }
        holdingStoredSecrets_ = false;
    }
    for (auto& [name, text] : secrets)
        text.fill('\0');
}

namespace {

QCoro::Task<std::optional<std::vector<matrix::Device>>> fetchDevices(std::shared_ptr<matrix::Api> api)
{
    try {
        auto listing = matrix::getDevices(*api);
        co_return co_await std::move(listing);
    } catch (const std::exception& failure) {
        qWarning().noquote() << u"⚠️ [MatrixCrypto] Device list unavailable: "_s << failure.what();
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<std::vector<matrix::Device>>> MatrixCryptoService::getDevicesDeduped(
    matrix::Client* client)
{
    if (!client || !client->isLogged())
        co_return std::nullopt;
    if (!devices_)
        devices_ = std::make_shared<DeviceCache>();
    auto cache = devices_;
    const bool sameSession = cache->userId == client->userId() && cache->accessToken == client->accessToken();
    if (!sameSession) {
        *cache = DeviceCache{};
        cache->userId = client->userId();
        cache->accessToken = client->accessToken();
    }
    if (cache->devices && cache->age.isValid() && cache->age.elapsed() < kDeviceListReuseMs) {
        auto reused = cache->devices; // a copy: returning the member itself would move it out under GCC 12
        co_return reused;
    }
    if (!cache->pending.isValid() || cache->pending.isFinished())
        cache->pending = platform::async::SharedTask<std::optional<std::vector<matrix::Device>>>(
            fetchDevices(client->sharedApi()));
    auto pending = cache->pending;
    const QString userId = client->userId();
    auto devices = co_await pending;
    if (devices && cache->userId == userId) {
        cache->devices = devices;
        cache->age.start();
    }
    co_return devices;
}

QCoro::Task<void> MatrixCryptoService::updateDeviceDisplayName(matrix::Client* client, QString deviceId,
    QString name)
{
    if (!client || !client->isLogged())
        throw std::logic_error("no signed-in client to rename a device with");
    const auto api = client->sharedApi();
    // Taken before the request: the service may be gone when the server answers (a run that ended).
    const std::shared_ptr<DeviceCache> cache = devices_;
    try {
        auto renaming = matrix::setDeviceDisplayName(*api, deviceId, name);
        co_await std::move(renaming);
    } catch (const std::exception& failure) {
        qWarning().noquote() << u"⚠️ [MatrixCrypto] Device rename failed: "_s << failure.what();
        throw;
    }
    qDebug().noquote() << u"✅ Updated device name for "_s + deviceId + u" to \""_s + name + u'"';
    if (cache)
        cache->devices.reset();
}

QString MatrixCryptoService::pickledAccount(matrix::Client* client) const
{
    if (!client || encryptedClient_ != client || !encryption_)
        return {};
    return encryption_->machine().exportAccount();
}

void MatrixCryptoService::forgetClient(matrix::Client* client)
{
    if (gateClient_ == client) {
        gateClient_ = nullptr;
        backupGate_ = nullptr;
    }
    if (!encryption_ || (client && encryptedClient_ != client))
        return;
    backup_.reset();
    encryption_.reset();
    encryptedClient_ = nullptr;
}

void MatrixCryptoService::setBackupRequestGate(matrix::Client* client, BackupRequestGate gate)
{
    gateClient_ = client;
    backupGate_ = std::move(gate);
    if (backup_ && runsFor(client))
        backup_->setRequestGate(backupGate_);
}

bool MatrixCryptoService::runsFor(matrix::Client* client) const
{
    return client && encryption_ && encryptedClient_ == client;
}

matrix::e2ee::VerificationManager* MatrixCryptoService::verificationManager(matrix::Client* client) const
{
    return runsFor(client) ? &encryption_->verification() : nullptr;
}

matrix::e2ee::SecretSharing* MatrixCryptoService::secretSharing(matrix::Client* client) const
{
    return runsFor(client) ? &encryption_->secrets() : nullptr;
}

matrix::e2ee::BackupManager* MatrixCryptoService::keyBackup(matrix::Client* client) const
{
    return runsFor(client) ? backup_.get() : nullptr;
}

matrix::e2ee::CryptoMachine* MatrixCryptoService::cryptoMachine(matrix::Client* client) const
{
    return runsFor(client) ? &encryption_->machine() : nullptr;
}

QCoro::Task<void> MatrixCryptoService::requestRoomKey(matrix::Client* client, QString roomId,
    QString sessionId, QString senderKey)
{
    if (!runsFor(client) || !encryption_)
        co_return;
    co_await encryption_->machine().requestRoomKey(roomId, sessionId, senderKey);
}

} // namespace zv
