// The own account's device keys and trust marks, and its device sessions: the list the session screen shows,
// removal of other devices and a fresh upload of this device's keys.
#include "core/matrix/crypto/matrix_crypto_service.h"

#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "platform/async/shared_task.h"
#include "platform/async/timeout.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage.h"
#include "platform/matrix/e2ee/signature_upload.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QHash>

#include <chrono>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using DeviceList = std::optional<std::vector<matrix::Device>>;

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QCoro::Task<DeviceList> awaitShared(platform::async::SharedTask<DeviceList> shared)
{
    co_return co_await shared;
}

QCoro::Task<void> ignoreOutcome(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (...) {
    }
}

// The seed of a held cross-signing secret; nullopt when it is not held or not a seed.
std::optional<QByteArray> heldSeed(const matrix::e2ee::SecretSharing& secrets, const QString& name)
{
    std::optional<QByteArray> text = secrets.secret(name);
    if (!text)
        return std::nullopt;
    auto seed = matrix::e2ee::decodeKeySecret(*text, matrix::e2ee::PkSigning::seedLength());
    text->fill('\0');
    return seed;
}

} // namespace

QCoro::Task<void> MatrixCryptoService::refreshOwnDeviceKeys()
{
    matrix::Client& client = client_();
    const QString userId = client.userId();
    if (userId.isEmpty())
        co_return;
    auto refreshing = refreshDeviceKeysForUsers(&client, {userId});
    co_await std::move(refreshing);
}

QCoro::Task<void> MatrixCryptoService::ensureOwnCrossSigningTrustState(matrix::Client* given)
{
    try {
        matrix::Client* client = given ? given : (session_.currentClient ? session_.currentClient() : nullptr);
        matrix::e2ee::CryptoMachine* machine = cryptoMachine(client);
        if (!client || !machine || !machine->isReady())
            co_return;
        const QString userId = client->userId();
        matrix::CryptoStore& store = client->store().crypto();
        if (userId.isEmpty() || !store.isDeviceListOutdated(userId).has_value())
            co_return;
        // This device's own mark is the machine's: set only for its own identity keys, never here by id.
        const auto device = store.device(userId, client->deviceId());
        const auto masterRecord = store.crossSigningKey(userId, u"master"_s);
        const auto master = masterRecord ? matrix::e2ee::CrossSigningKey::fromJson(masterRecord->key) : std::nullopt;
        if (!master)
            co_return;
        const matrix::e2ee::SecretSharing* secrets = secretSharing(client);
        // Trusted only for what this device itself can vouch for: the private key it holds, or its own
        // signature. A chain the server hands over proves nothing, and a replaced master key starts unmarked.
        bool holdsPrivateKey = false;
        if (secrets) {
            if (auto seed = heldSeed(*secrets, u"m.cross_signing.master"_s)) {
                holdsPrivateKey = matrix::e2ee::PkSigning::fromSeed(*seed).publicKey() == master->publicKey;
                seed->fill('\0');
            }
        }
        const bool signedByThisDevice = matrix::e2ee::isMasterKeySignedByDevice(*master, client->deviceId(),
            machine->identityKeys().ed25519);
        if ((holdsPrivateKey || signedByThisDevice) && !masterRecord->verified)
            store.setCrossSigningKeyVerified(userId, master->publicKey, true);

        const bool cached = secrets && secrets->crossSigningKeysCached();
        const auto selfSigningRecord = store.crossSigningKey(userId, u"self_signing"_s);
        const auto selfSigning = selfSigningRecord ? matrix::e2ee::CrossSigningKey::fromJson(selfSigningRecord->key)
                                                   : std::nullopt;
        const bool crossSigned = device && selfSigning
            && matrix::e2ee::isDeviceCrossSigned(device->keys, *selfSigning, *master);
        if (cached && device && !crossSigned && encryption_ && runsFor(client)) {
            if (auto seed = heldSeed(*secrets, u"m.cross_signing.self_signing"_s)) {
                auto signing = encryption_->signatures().signOwnDevice(client->deviceId(), *seed);
                seed->fill('\0');
                co_await std::move(signing);
            }
        }
    } catch (...) {
        qDebug().noquote() << u"[MatrixCrypto] Own trust state not updated:"_s << server_detail::errorText(std::current_exception());
    }
}

QCoro::Task<std::vector<matrix::StoredDevice>> MatrixCryptoService::getMyDevices()
{
    auto refreshing = refreshOwnDeviceKeys();
    co_await std::move(refreshing);
    matrix::Client& client = client_();
    co_return client.store().crypto().devices(client.userId());
}

QCoro::Task<std::vector<matrix::StoredDevice>> MatrixCryptoService::getUnverifiedDevices()
{
    std::vector<matrix::StoredDevice> devices = co_await getMyDevices();
    matrix::Client& client = client_();
    const matrix::e2ee::CryptoMachine* machine = cryptoMachine(&client);
    std::erase_if(devices, [&](const matrix::StoredDevice& device) {
        return device.deviceId == client.deviceId() || (machine && machine->isDeviceVerified(device));
    });
    co_return devices;
}

std::optional<QString> MatrixCryptoService::currentDeviceId() const
{
    matrix::Client* client = session_.currentClient ? session_.currentClient() : nullptr;
    if (!client)
        return std::nullopt;
    return client->deviceId();
}

std::vector<DeviceSessionInfo> MatrixCryptoService::localSessionRows(matrix::Client& client) const
{
    const matrix::e2ee::CryptoMachine* machine = cryptoMachine(&client);
    std::vector<DeviceSessionInfo> rows;
    for (const matrix::StoredDevice& device : client.store().crypto().devices(client.userId())) {
        DeviceSessionInfo row;
        row.deviceId = device.deviceId;
        row.displayName = DeviceSessionInfo::resolveDisplayName(device.displayName(), device.deviceId);
        row.isCurrent = device.deviceId == client.deviceId();
        row.isVerified = machine && machine->isDeviceVerified(device);
        row.curve25519Key = nonEmpty(device.curve25519());
        row.ed25519Key = nonEmpty(device.ed25519());
        rows.push_back(std::move(row));
    }
    return DeviceSessionInfo::sortForDisplay(std::move(rows));
}

QCoro::Task<std::vector<DeviceSessionInfo>> MatrixCryptoService::getDetailedSessions()
{
    QPointer<matrix::Client> client = &client_();
    const platform::async::SharedTask<DeviceList> listing(getDevicesDeduped(client.data()));
    try {
        auto refreshing = platform::async::withTimeout(refreshOwnDeviceKeys(),
            std::chrono::milliseconds(kSessionKeyRefreshWaitMs));
        co_await std::move(refreshing);
    } catch (...) {
        AppLogService::warn(u"Tải key thiết bị chậm/lỗi; vẫn hiển thị danh sách phiên: "_s
                + server_detail::errorText(std::current_exception()),
            {.tag = u"SESSION"_s});
        // Joins the refresh still running rather than asking again.
        try {
            auto again = ignoreOutcome(refreshOwnDeviceKeys());
        } catch (...) {
        }
    }
    try {
        auto waiting = platform::async::withTimeout(awaitShared(listing),
            std::chrono::milliseconds(kSessionDeviceListWaitMs));
        DeviceList devices = co_await std::move(waiting);
        if (!client)
            throw std::runtime_error("the session changed while the device list loaded");
        if (!devices)
            throw std::runtime_error("the server gave no device list");
        const matrix::CryptoStore& store = client->store().crypto();
        const matrix::e2ee::CryptoMachine* machine = cryptoMachine(client.data());
        QHash<QString, matrix::StoredDevice> local;
        for (auto& device : store.devices(client->userId()))
            local.insert(device.deviceId, std::move(device));
        std::vector<DeviceSessionInfo> rows;
        for (const matrix::Device& server : *devices) {
            const auto entry = local.constFind(server.deviceId);
            const bool known = entry != local.constEnd();
            DeviceSessionInfo row;
            row.deviceId = server.deviceId;
            row.displayName = DeviceSessionInfo::resolveDisplayName(known ? entry->displayName() : QString(),
                server.deviceId, server.displayName);
            row.lastSeenIp = nonEmpty(server.lastSeenIp);
            if (server.lastSeenTs)
                row.lastSeenAt = QDateTime::fromMSecsSinceEpoch(*server.lastSeenTs).toLocalTime();
            row.isCurrent = server.deviceId == client->deviceId();
            row.isVerified = known && machine && machine->isDeviceVerified(*entry);
            if (known) {
                row.curve25519Key = nonEmpty(entry->curve25519());
                row.ed25519Key = nonEmpty(entry->ed25519());
            }
            rows.push_back(std::move(row));
        }
        if (rows.empty())
            co_return localSessionRows(*client);
        AppLogService::info(u"Đã tải "_s + QString::number(rows.size()) + u" phiên thiết bị (không quét phòng)"_s,
            u"SESSION"_s);
        co_return DeviceSessionInfo::sortForDisplay(std::move(rows));
    } catch (...) {
        AppLogService::warn(u"Không tải được metadata phiên từ server, dùng cache cục bộ: "_s
                + server_detail::errorText(std::current_exception()),
            {.tag = u"SESSION"_s});
    }
    co_return localSessionRows(client ? *client : client_());
}

QCoro::Task<int> MatrixCryptoService::removeSessions(QStringList deviceIds, std::optional<nlohmann::json> authData)
{
    matrix::Client* current = session_.currentClient ? session_.currentClient() : nullptr;
    if (!current || !current->isLogged() || current->userId().isEmpty() || current->deviceId().isEmpty())
        throw std::logic_error("No active session");
    const QPointer<matrix::Client> client = current;
    const QString userId = current->userId();
    const QString deviceId = current->deviceId();
    const QString homeserver = current->homeserver().toString();
    QStringList ids;
    for (const QString& id : deviceIds) {
        if (!id.isEmpty() && id != deviceId && !ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty())
        co_return 0;
    auto deleting = matrix::deleteDevices(*current->sharedApi(), ids, std::move(authData));
    co_await std::move(deleting);
    matrix::Client* now = session_.currentClient ? session_.currentClient() : nullptr;
    if (!client || now != client.data() || !client->isLogged() || client->userId() != userId
        || client->deviceId() != deviceId || client->homeserver().toString() != homeserver)
        throw std::logic_error("Session changed");
    if (devices_)
        devices_->devices.reset();
    co_return static_cast<int>(ids.size());
}

QCoro::Task<int> MatrixCryptoService::removeAllOtherSessions(QStringList deviceIds,
    std::optional<nlohmann::json> authData)
{
    matrix::Client* current = session_.currentClient ? session_.currentClient() : nullptr;
    if (!current || !current->isLogged())
        throw std::logic_error("Session changed");
    co_return co_await removeSessions(std::move(deviceIds), std::move(authData));
}

QCoro::Task<void> MatrixCryptoService::removeSession(QString deviceId, std::optional<nlohmann::json> authData)
{
    auto removing = removeSessions({deviceId}, std::move(authData));
    co_await std::move(removing);
}

QCoro::Task<void> MatrixCryptoService::forceSyncAndUploadDeviceKeys()
{
    try {
        QPointer<matrix::Client> client = &client_();
        if (matrix::e2ee::CryptoMachine* machine = cryptoMachine(client.data()))
            machine->setKeySharing(matrix::e2ee::KeySharing::AllDevices);
        auto refreshing = refreshOwnDeviceKeys();
        co_await std::move(refreshing);
        if (matrix::e2ee::CryptoMachine* machine = cryptoMachine(client.data())) {
            auto uploading = machine->uploadKeys();
            co_await std::move(uploading);
        }
        AppLogService::info(u"Đã đồng bộ keys/OTKs của tài khoản hiện tại (không quét phòng)"_s, u"SESSION"_s);
    } catch (...) {
        qDebug().noquote() << u"❌ Force key upload failed: "_s + server_detail::errorText(std::current_exception());
        throw;
    }
}

} // namespace zv
