#include "platform/matrix/e2ee/client_encryption.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/detached_task.h"
#include "platform/matrix/e2ee/encryption_hooks.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage.h"
#include "platform/matrix/e2ee/signature_upload.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

namespace {

QString nameOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace

ClientEncryption::ClientEncryption(Client& client, QByteArray pickleKey, const QString& importedAccount,
                                   QObject* parent)
    : QObject(parent)
    , client_(&client)
    , machine_(std::make_unique<CryptoMachine>(client.sharedApi(), client.store().crypto(), client.userId(),
                                               client.deviceId(), std::move(pickleKey)))
    , alive_(std::make_shared<bool>(true))
{
    machine_->initialize(importedAccount);
    const QPointer<Client> weak = client_;
    machine_->setRoomEncryptionLookup([weak](const QString& roomId) -> std::optional<nlohmann::json> {
        const auto room = weak ? weak->room(roomId) : nullptr;
        const auto state = room ? room->state(u"m.room.encryption"_s) : std::nullopt;
        if (!state)
            return std::nullopt;
        return state->content();
    });
    machine_->setRoomListLookup([weak]() {
        QStringList encrypted;
        if (!weak)
            return encrypted;
        for (const auto& room : weak->rooms().rooms()) {
            if (room->isEncrypted())
                encrypted << room->id();
        }
        return encrypted;
    });
    syncHook_ = std::make_shared<MachineSyncHook>(machine_.get());
    sendHook_ = std::make_shared<MachineSendHook>(machine_.get());
    client.setEncryptionHooks(syncHook_, sendHook_);

    CryptoStore& store = client.store().crypto();
    verification_ = std::make_unique<VerificationManager>(*machine_, store);
    secrets_ = std::make_unique<SecretSharing>(client.sharedApi(), *machine_, store);
    signatures_ = std::make_unique<SignatureUpload>(client.sharedApi(), *machine_, store);

    connect(machine_.get(), &CryptoMachine::maintenanceNeeded, this, [this] { maintenanceWanted_ = true; });
    // The store keeps events encrypted: what it holds of a session whose keys just came decrypts now, in memory.
    connect(machine_.get(), &CryptoMachine::roomKeyArrived, this,
            [weak](const QString& roomId, const QString& sessionId) {
                if (weak)
                    weak->retryDecryption(roomId, sessionId);
            });
    connect(&client, &Client::syncFinished, this, &ClientEncryption::maintain);
    connect(&client, &Client::roomStateEvent, this, [this](const QString& roomId, const Event& event) {
        if (event.type() == u"m.room.member"_s)
            machine_->roomMembersChanged(roomId);
    });
    connect(&client, &Client::membershipChanged, this,
            [this](const QString& roomId, Membership, std::optional<Membership>) { machine_->roomMembersChanged(roomId); });
    connect(&client, &Client::toDeviceEvent, this, &ClientEncryption::onToDevice);
    connect(verification_.get(), &VerificationManager::verificationFinished, this,
            [this](const QString&, const QString& userId, const QString& deviceId) {
                onVerificationFinished(userId, deviceId);
            });
    connect(verification_.get(), &VerificationManager::masterKeyVerified, this,
            [this](const QString& userId, const QString&) { onMasterKeyVerified(userId); });
    connect(verification_.get(), &VerificationManager::deviceVerified, this, &ClientEncryption::onDeviceVerified);
    connect(machine_.get(), &CryptoMachine::secretReceived, this, [this](const QString& name, const QString& secret) {
        runDetached(takeSecret(name, secret), u"A received secret could not be taken"_s);
    });
    connect(secrets_.get(), &SecretSharing::secretCached, this, &ClientEncryption::onSecretCached);
}

ClientEncryption::~ClientEncryption()
{
    *alive_ = false;
    if (client_)
        client_->setEncryptionHooks(nullptr, nullptr);
}

QCoro::Task<void> ClientEncryption::start()
{
    co_await machine_->uploadKeys();
    const QStringList own{machine_->userId()};
    co_await machine_->queryDeviceLists(own);
}

void ClientEncryption::maintain()
{
    if (!maintenanceWanted_ || (maintenance_.isValid() && !maintenance_.isFinished()))
        return;
    maintenanceWanted_ = false;
    maintenance_ = zv::platform::async::SharedTask<void>(machine_->runMaintenance());
}

QCoro::Task<void> ClientEncryption::maintenanceDone()
{
    if (maintenance_.isValid()) {
        const auto running = maintenance_;
        co_await running;
    }
}

void ClientEncryption::onToDevice(const nlohmann::json& event)
{
    const QString type = zv::platform::json::readString(event, "type");
    if (type.startsWith(u"m.key.verification."_s))
        verification_->handleToDeviceEvents(nlohmann::json::array({event}));
    else if (type == u"m.secret.request"_s)
        secrets_->handleToDeviceEvent(event);
}

void ClientEncryption::onVerificationFinished(const QString& userId, const QString& deviceId)
{
    if (userId != machine_->userId() || deviceId == machine_->deviceId() || deviceId == u"*"_s)
        return;
    // The other device now holds us verified: it answers our requests for the secrets we lack.
    auto requesting = [](SecretSharing* secrets, QString device) -> QCoro::Task<void> {
        auto asking = secrets->requestMissingSecrets(device);
        const QStringList asked = co_await asking;
        if (!asked.isEmpty())
            Logs::instance().i(u"Secrets asked of a verified own device: "_s + asked.join(u", "_s));
    };
    runDetached(requesting(secrets_.get(), deviceId), u"The secrets could not be asked for"_s);
}

void ClientEncryption::onMasterKeyVerified(const QString& userId)
{
    if (userId == machine_->userId()) {
        runDetached(signatures_->signOwnMasterKey(), u"Our master key could not be signed"_s);
        return;
    }
    // Another user's master key: our user-signing key vouches for it to our other devices.
    const auto text = secrets_->secret(nameOf(kSecretCrossSigningUserSigning));
    auto seed = text ? decodeKeySecret(*text, PkSigning::seedLength()) : std::nullopt;
    if (!seed)
        return;
    runDetached(signatures_->signUserMasterKey(userId, *seed), u"A verified user's master key could not be signed"_s);
    detail::wipe(*seed);
}

void ClientEncryption::onDeviceVerified(const QString& userId, const QString& deviceId)
{
    if (userId != machine_->userId() || deviceId == machine_->deviceId())
        return;
    const auto text = secrets_->secret(nameOf(kSecretCrossSigningSelfSigning));
    if (!text)
        return;  // the device that holds the key signs it, or this one once the key arrives
    auto seed = decodeKeySecret(*text, PkSigning::seedLength());
    if (!seed)
        return;
    runDetached(signatures_->signOwnDevice(deviceId, *seed), u"A verified own device could not be signed"_s);
    detail::wipe(*seed);
}

void ClientEncryption::onSecretCached(const QString& name)
{
    if (name == nameOf(kSecretCrossSigningSelfSigning))
        runDetached(signThisDeviceIfNeeded(), u"This device could not be signed"_s);
    else if (name == nameOf(kSecretCrossSigningMaster))
        runDetached(trustOwnMasterKeyFromSecret(), u"Our master key could not be signed"_s);
}

QCoro::Task<void> ClientEncryption::takeSecret(QString name, QString secret)
{
    QByteArray text = secret.toUtf8();
    secret.fill(QChar(0));
    auto taking = secrets_->takeReceivedSecret(name, text);
    detail::wipe(text);
    co_await taking;
}

QCoro::Task<void> ClientEncryption::signThisDeviceIfNeeded()
{
    const QString userId = machine_->userId();
    CryptoStore& store = client_->store().crypto();
    const auto own = store.device(userId, machine_->deviceId());
    const auto stored = store.crossSigningKey(userId, u"self_signing"_s);
    const auto selfSigning = stored ? CrossSigningKey::fromJson(stored->key) : std::nullopt;
    if (own && selfSigning && isDeviceSignedBySelfSigningKey(own->keys, *selfSigning))
        co_return;
    const auto text = secrets_->secret(nameOf(kSecretCrossSigningSelfSigning));
    auto seed = text ? decodeKeySecret(*text, PkSigning::seedLength()) : std::nullopt;
    if (!seed)
        co_return;
    auto signing = signatures_->signOwnDevice(machine_->deviceId(), *seed);
    detail::wipe(*seed);
    co_await signing;
}

QCoro::Task<void> ClientEncryption::trustOwnMasterKeyFromSecret()
{
    // cacheSecret took the master key's private half only for the stored public key: holding it proves the key.
    const QString userId = machine_->userId();
    CryptoStore& store = client_->store().crypto();
    const auto master = store.crossSigningKey(userId, u"master"_s);
    if (!master || machine_->isMasterKeyTrusted(userId))
        co_return;
    store.setCrossSigningKeyVerified(userId, master->publicKey(), true);
    auto signing = signatures_->signOwnMasterKey();
    co_await signing;
}

} // namespace matrix::e2ee
