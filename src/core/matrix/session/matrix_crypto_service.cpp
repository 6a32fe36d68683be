#include "core/matrix/session/matrix_crypto_service.h"

#include "core/matrix/accounts/matrix_secure_store.h"
#include "platform/async/shared_task.h"
#include "platform/crypto/base64.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/olm_library.h"

#include <QDebug>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qint64 kDeviceListReuseMs = 5000;

} // namespace

// The last device list of one account and the request under way, shared by concurrent callers.
struct ClientLayerCryptoService::DeviceCache
{
    QString userId;
    QString accessToken;
    std::optional<std::vector<matrix::Device>> devices;
    QElapsedTimer age;
    platform::async::SharedTask<std::optional<std::vector<matrix::Device>>> pending;
};

MatrixCryptoService::~MatrixCryptoService() = default;

void ClientLayerCryptoService::startLibrary()
{
    if (matrix::e2ee::olmLibraryVersion().isEmpty())
        throw std::runtime_error("the Olm library did not report a version");
}

ClientLayerCryptoService::ClientLayerCryptoService(MatrixSecureStore* vault)
    : vault_(vault)
{
}

ClientLayerCryptoService::~ClientLayerCryptoService() = default;

MatrixSecureStore& ClientLayerCryptoService::vault() const
{
    return vault_ ? *vault_ : MatrixSecureStore::instance();
}

QCoro::Task<void> ClientLayerCryptoService::initializeEncryption(matrix::Client* client)
{
    if (!client || !client->isLogged())
        co_return;
    const QPointer<matrix::Client> guard(client);
    const QString userId = client->userId();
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
            encryption_ = std::make_unique<matrix::e2ee::ClientEncryption>(*client, *key, stored.value_or(QString()));
        } catch (const std::exception& failure) {
            qWarning().noquote() << u"⚠️ [MatrixCrypto] Không mở được tài khoản Olm: "_s << failure.what();
            throw;
        }
        encryptedClient_ = client;
    }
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
}

QCoro::Task<bool> ClientLayerCryptoService::shouldPromptForRecovery(matrix::Client*)
{
    co_return false;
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

QCoro::Task<std::optional<std::vector<matrix::Device>>> ClientLayerCryptoService::getDevicesDeduped(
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

QCoro::Task<void> ClientLayerCryptoService::updateDeviceDisplayName(matrix::Client* client, QString deviceId,
    QString name)
{
    if (!client || !client->isLogged())
        throw std::logic_error("no signed-in client to rename a device with");
    const auto api = client->sharedApi();
    try {
        auto renaming = matrix::setDeviceDisplayName(*api, deviceId, name);
        co_await std::move(renaming);
    } catch (const std::exception& failure) {
        qWarning().noquote() << u"⚠️ [MatrixCrypto] Device rename failed: "_s << failure.what();
        throw;
    }
    if (devices_)
        devices_->devices.reset();
}

QString ClientLayerCryptoService::pickledAccount(matrix::Client* client) const
{
    if (!client || encryptedClient_ != client || !encryption_)
        return {};
    return encryption_->machine().exportAccount();
}

void ClientLayerCryptoService::forgetClient(matrix::Client* client)
{
    if (!encryption_ || (client && encryptedClient_ != client))
        return;
    encryption_.reset();
    encryptedClient_ = nullptr;
}

} // namespace zv
