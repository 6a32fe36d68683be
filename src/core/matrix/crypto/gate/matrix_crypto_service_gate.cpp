// Encryption start, the status queries of the security screens and the post-login encryption gate.
#include "core/matrix/crypto/matrix_crypto_service.h"

#include "core/matrix/crypto/gate/encryption_gate.h"
#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {

QString toString(EncryptionGateRequirement requirement)
{
    switch (requirement) {
    case EncryptionGateRequirement::alreadyUnlocked:
        return u"alreadyUnlocked"_s;
    case EncryptionGateRequirement::needsRestore:
        return u"needsRestore"_s;
    case EncryptionGateRequirement::needsSetup:
        break;
    }
    return u"needsSetup"_s;
}

EncryptionGateRequirement decideEncryptionGate(const EncryptionGateProbes& probes)
{
    if (probes.backupKeyCached)
        return EncryptionGateRequirement::alreadyUnlocked;
    return probes.hasBackup || probes.hasCrossSigning || probes.hasOtherDevices
        ? EncryptionGateRequirement::needsRestore
        : EncryptionGateRequirement::needsSetup;
}

bool hasOtherDeviceWithKeys(const QString& ownDeviceId, const QStringList& signedInDevices,
    const QStringList& devicesWithKeys)
{
    return std::any_of(signedInDevices.begin(), signedInDevices.end(), [&](const QString& deviceId) {
        return !deviceId.isEmpty() && deviceId != ownDeviceId && devicesWithKeys.contains(deviceId);
    });
}

namespace {

const QString kBackupSecret = u"m.megolm_backup.v1"_s;
const QString kDefaultKeyType = u"m.secret_storage.default_key"_s;

// The default secret-storage key id as last synced; empty when the account data holds none.
QString syncedDefaultKeyId(matrix::Client& client)
{
    const auto content = client.store().accountData().get(kDefaultKeyType);
    return content ? platform::json::readString(*content, "key") : QString();
}

// The secret is stored in the account's secret storage (as last synced).
bool secretStored(matrix::Client& client, const QString& name)
{
    const auto content = client.store().accountData().get(name);
    const json* encrypted = content ? platform::json::findMember(*content, "encrypted") : nullptr;
    return encrypted && encrypted->is_object() && !encrypted->empty();
}

} // namespace

void MatrixCryptoService::setupKeySharingListeners(matrix::Client& client)
{
    QObject::disconnect(roomKeyRequestSubscription_);
    roomKeyRequestSubscription_ = {};
    matrix::e2ee::CryptoMachine* machine = cryptoMachine(&client);
    if (!machine)
        return;
    machine->setKeySharing(matrix::e2ee::KeySharing::AllDevices);
    // The machine answers no room-key request itself; none is answered here either (a key goes to another
    // device only through the backup or a verification's secret sharing).
    roomKeyRequestSubscription_ = QObject::connect(machine, &matrix::e2ee::CryptoMachine::roomKeyRequestReceived,
        machine, [machine](const json& event) {
            const json* content = platform::json::findMember(event, "content");
            if (!content || platform::json::readString(*content, "action") != u"request"_s)
                return;
            // Our own request, sent to all our devices, comes back to this one too: nothing to refuse.
            if (platform::json::readString(event, "sender") == machine->userId()
                && platform::json::readString(*content, "requesting_device_id") == machine->deviceId())
                return;
            AppLogService::warn(u"Deferred room key request refused: SDK did not authorize."_s,
                {.tag = u"E2EE-KEYSHARE"_s});
        });
}

QCoro::Task<void> MatrixCryptoService::enableHeldBackup(QPointer<matrix::Client> client)
{
    matrix::e2ee::SecretSharing* secrets = secretSharing(client.data());
    matrix::e2ee::BackupManager* backup = keyBackup(client.data());
    if (!secrets || !backup || backup->canRestore())
        co_return;
    std::optional<QByteArray> text = secrets->secret(kBackupSecret);
    if (!text)
        co_return;
    std::optional<QByteArray> key = matrix::e2ee::decodeKeySecret(*text, matrix::e2ee::PkDecryption::privateKeyLength());
    text->fill('\0');
    if (!key)
        co_return;
    QByteArray raw = *key;
    key->fill('\0');
    try {
        // Refused for a version this device does not trust, or when the key is not the version's.
        auto enabling = backup->enable(raw);
        raw.fill('\0');
        co_await std::move(enabling);
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"[MatrixCrypto] Key backup not enabled:"_s << failure.what();
    }
}

bool MatrixCryptoService::isEncryptionEnabled() const
{
    matrix::Client* client = session_.currentClient ? session_.currentClient() : nullptr;
    const matrix::e2ee::CryptoMachine* machine = cryptoMachine(client);
    return machine && machine->isReady();
}

QCoro::Task<KeyBackupState> MatrixCryptoService::getKeyBackupState()
{
    try {
        matrix::Client& client = client_();
        co_return cryptoMachine(&client) ? KeyBackupState::enabled : KeyBackupState::disabled;
    } catch (...) {
        co_return KeyBackupState::error;
    }
}

bool MatrixCryptoService::isDeviceVerified() const
{
    matrix::Client* client = session_.currentClient ? session_.currentClient() : nullptr;
    if (!client || client->deviceId().isEmpty())
        return false;
    const matrix::e2ee::CryptoMachine* machine = cryptoMachine(client);
    const matrix::CryptoStore& store = client->store().crypto();
    const QString userId = client->userId();
    const auto device = store.device(userId, client->deviceId());
    const auto masterRecord = store.crossSigningKey(userId, u"master"_s);
    if (masterRecord) {
        const auto master = matrix::e2ee::CrossSigningKey::fromJson(masterRecord->key);
        const auto selfSigningRecord = store.crossSigningKey(userId, u"self_signing"_s);
        const auto selfSigning = selfSigningRecord ? matrix::e2ee::CrossSigningKey::fromJson(selfSigningRecord->key)
                                                   : std::nullopt;
        if (!device || !master || !selfSigning || !matrix::e2ee::isDeviceCrossSigned(device->keys, *selfSigning, *master))
            return false;
    }
    return device && machine && machine->isDeviceVerified(*device);
}

bool MatrixCryptoService::isCrossSigningEnabled() const
{
    matrix::Client& client = client_();
    if (!cryptoMachine(&client))
        return false;
    return secretStored(client, u"m.cross_signing.master"_s) && secretStored(client, u"m.cross_signing.self_signing"_s)
        && secretStored(client, u"m.cross_signing.user_signing"_s);
}

QCoro::Task<bool> MatrixCryptoService::hasSecretStorage()
{
    co_return !syncedDefaultKeyId(client_()).isEmpty();
}

QCoro::Task<QMap<QString, bool>> MatrixCryptoService::getCrossSigningStatus()
{
    matrix::Client& client = client_();
    const matrix::e2ee::SecretSharing* secrets = secretSharing(&client);
    QMap<QString, bool> status;
    status.insert(u"enabled"_s, isCrossSigningEnabled());
    status.insert(u"isCached"_s, secrets && secrets->crossSigningKeysCached());
    const bool storage = co_await hasSecretStorage();
    status.insert(u"hasSecretStorage"_s, storage);
    co_return status;
}

QCoro::Task<EncryptionGateRequirement> MatrixCryptoService::checkEncryptionGateRequirement()
{
    try {
        const matrix::e2ee::BackupManager* backup = keyBackup(&client_());
        if (backup && backup->canRestore())
            co_return decideEncryptionGate({.backupKeyCached = true});
    } catch (...) {
        qDebug().noquote() << u"[MatrixCrypto] Backup key check failed:"_s << server_detail::errorText(std::current_exception());
    }
    // One after another, always all three.
    EncryptionGateProbes probes;
    probes.hasBackup = co_await hasExistingBackup();
    probes.hasCrossSigning = co_await hasExistingCrossSigning();
    probes.hasOtherDevices = co_await hasOtherActiveDevices();
    const auto text = [](bool value) { return value ? u"true"_s : u"false"_s; };
    AppLogService::info(u"Cổng mã hoá: hasBackup="_s + text(probes.hasBackup) + u", hasCrossSigning="_s
            + text(probes.hasCrossSigning) + u", hasOtherDevices="_s + text(probes.hasOtherDevices),
        u"E2EE-GATE"_s);
    co_return decideEncryptionGate(probes);
}

QCoro::Task<bool> MatrixCryptoService::shouldPromptForRecovery(matrix::Client*)
{
    const EncryptionGateRequirement requirement = co_await checkEncryptionGateRequirement();
    co_return requirement == EncryptionGateRequirement::needsRestore;
}

QCoro::Task<bool> MatrixCryptoService::hasExistingBackup()
{
    QPointer<matrix::Client> client;
    QString userId;
    try {
        client = &client_();
        if (!client->isLogged())
            co_return false;
        if (!syncedDefaultKeyId(*client).isEmpty())
            co_return true;
        userId = client->userId();
    } catch (...) {
        co_return false;
    }
    try {
        auto asking = client->request("GET",
            matrix::Api::clientPath({u"user"_s, userId, u"account_data"_s, kDefaultKeyType}));
        const json content = co_await std::move(asking);
        if (!platform::json::readString(content, "key").isEmpty())
            co_return true;
    } catch (...) {
    }
    try {
        if (!client || !client->isLogged())
            co_return false;
        auto asking = client->request("GET", matrix::Api::clientPath({u"room_keys"_s, u"version"_s}));
        const json version = co_await std::move(asking);
        if (!platform::json::readString(version, "version").isEmpty())
            co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<bool> MatrixCryptoService::hasExistingCrossSigning()
{
    try {
        QPointer<matrix::Client> client = &client_();
        if (!client->isLogged())
            co_return false;
        auto refreshing = refreshOwnDeviceKeys();
        co_await std::move(refreshing);
        if (!client)
            co_return false;
        co_return client->store().crypto().crossSigningKey(client->userId(), u"master"_s).has_value();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> MatrixCryptoService::hasOtherActiveDevices()
{
    try {
        QPointer<matrix::Client> client = &client_();
        if (!client->isLogged())
            co_return false;
        const QString deviceId = client->deviceId();
        auto listing = matrix::getDevices(*client->sharedApi());
        const std::vector<matrix::Device> devices = co_await std::move(listing);
        QStringList signedIn;
        for (const matrix::Device& device : devices)
            signedIn.append(device.deviceId);
        if (!hasOtherDeviceWithKeys(deviceId, signedIn, signedIn))
            co_return false;
        // Only a device whose keys the server hands out can verify this one or share the account's keys.
        const auto keyedDevices = [&client] {
            QStringList keyed;
            for (const matrix::StoredDevice& device : client->store().crypto().devices(client->userId())) {
                if (device.isValid())
                    keyed.append(device.deviceId);
            }
            return keyed;
        };
        auto refreshing = refreshOwnDeviceKeys();
        co_await std::move(refreshing);
        if (!client)
            co_return false;
        if (hasOtherDeviceWithKeys(deviceId, signedIn, keyedDevices()))
            co_return true;
        // A list fetched moments ago may predate another device's first key upload: ask once more.
        matrix::e2ee::CryptoMachine* machine = cryptoMachine(client.data());
        if (!machine)
            co_return false;
        auto querying = machine->queryDeviceLists({client->userId()},
            matrix::e2ee::CryptoMachine::DeviceListAge::fetchAfresh);
        co_await std::move(querying);
        co_return client && hasOtherDeviceWithKeys(deviceId, signedIn, keyedDevices());
    } catch (...) {
        co_return false;
    }
}

} // namespace zv
