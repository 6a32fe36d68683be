#include "platform/matrix/e2ee/secret_sharing.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/detached_task.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/secret_storage.h"
#include "platform/matrix/store/crypto_store.h"

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;
using zv::platform::json::findMember;
using zv::platform::json::readString;

namespace {

QString secretNameOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The cross-signing role a secret holds the private key of; empty for the backup key.
QString roleOf(const QString& name)
{
    if (name == secretNameOf(kSecretCrossSigningMaster))
        return u"master"_s;
    if (name == secretNameOf(kSecretCrossSigningSelfSigning))
        return u"self_signing"_s;
    if (name == secretNameOf(kSecretCrossSigningUserSigning))
        return u"user_signing"_s;
    return {};
}

} // namespace

SecretSharing::SecretSharing(std::shared_ptr<Api> api, CryptoMachine& machine, CryptoStore& store, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
    , machine_(machine)
    , store_(store)
    , alive_(std::make_shared<bool>(true))
{
}

SecretSharing::~SecretSharing()
{
    *alive_ = false;
    clear();
}

QStringList SecretSharing::sharedSecretNames()
{
    return {secretNameOf(kSecretCrossSigningMaster), secretNameOf(kSecretCrossSigningSelfSigning),
            secretNameOf(kSecretCrossSigningUserSigning), secretNameOf(kSecretMegolmBackup)};
}

bool SecretSharing::cacheSecret(const QString& name, const QByteArray& text)
{
    if (!sharedSecretNames().contains(name))
        return false;
    const QString role = roleOf(name);
    const qsizetype length = role.isEmpty() ? PkDecryption::privateKeyLength() : PkSigning::seedLength();
    auto raw = decodeKeySecret(text, length);
    if (!raw) {
        Logs::instance().w(u"A secret that is not a key of the expected size was not kept"_s, name);
        return false;
    }
    bool belongs = true;
    if (!role.isEmpty()) {
        const auto stored = store_.crossSigningKey(machine_.userId(), role);
        belongs = stored && !stored->publicKey().isEmpty() && PkSigning::fromSeed(*raw).publicKey() == stored->publicKey();
    }
    detail::wipe(*raw);
    if (!belongs) {
        Logs::instance().w(u"A cross-signing secret that does not match the account's public key was not kept"_s,
                           name);
        return false;
    }
    auto& slot = secrets_[name];
    detail::wipe(slot);
    slot = text.trimmed();
    emit secretCached(name);
    return true;
}

std::optional<QByteArray> SecretSharing::secret(const QString& name) const
{
    const auto found = secrets_.find(name);
    if (found == secrets_.end())
        return std::nullopt;
    return found->second;
}

bool SecretSharing::isCached(const QString& name) const
{
    return secrets_.count(name) > 0;
}

bool SecretSharing::crossSigningKeysCached() const
{
    return isCached(secretNameOf(kSecretCrossSigningSelfSigning)) && isCached(secretNameOf(kSecretCrossSigningUserSigning));
}

void SecretSharing::clear()
{
    for (auto& [name, value] : secrets_)
        detail::wipe(value);
    secrets_.clear();
}

QCoro::Task<QStringList> SecretSharing::requestMissingSecrets(QString deviceId)
{
    const auto alive = alive_;
    QStringList asked;
    for (const QString& name : sharedSecretNames()) {
        if (isCached(name))
            continue;
        auto requesting = machine_.requestSecret(name, deviceId);
        co_await requesting;
        if (!*alive)
            co_return asked;
        asked << name;
    }
    co_return asked;
}

QCoro::Task<std::optional<QString>> SecretSharing::backupPublicKey()
{
    const QByteArray method = "GET";
    const QString path = Api::clientPath({u"room_keys"_s, u"version"_s});
    const Query query;
    json answer;
    try {
        auto reading = api_->request(method, path, query);
        answer = co_await reading;
    } catch (const MatrixException& error) {
        if (error.isNotFound())
            co_return std::nullopt;
        throw;
    }
    const json* authData = findMember(answer, "auth_data");
    const QString key = authData ? readString(*authData, "public_key") : QString();
    if (key.isEmpty())
        co_return std::nullopt;
    co_return key;
}

QCoro::Task<bool> SecretSharing::takeReceivedSecret(QString name, QByteArray text)
{
    const auto alive = alive_;
    const QString role = roleOf(name);
    if (!sharedSecretNames().contains(name)) {
        detail::wipe(text);
        co_return false;
    }
    if (role.isEmpty()) {
        // The backup key is of use only for the server's current version: it must be that version's key.
        auto reading = backupPublicKey();
        const auto expected = co_await reading;
        auto raw = decodeKeySecret(text, PkDecryption::privateKeyLength());
        bool belongs = false;
        if (raw && expected)
            belongs = PkDecryption::fromPrivateKey(*raw).publicKey() == *expected;
        if (raw)
            detail::wipe(*raw);
        if (!*alive || !belongs) {
            if (!belongs)
                Logs::instance().w(u"A backup key that does not belong to the current backup was not kept"_s);
            detail::wipe(text);
            co_return false;
        }
    } else if (!store_.crossSigningKey(machine_.userId(), role)) {
        const QStringList own{machine_.userId()};
        auto refreshing = machine_.queryDeviceLists(own);
        co_await refreshing;
        if (!*alive) {
            detail::wipe(text);
            co_return false;
        }
    }
    const bool kept = cacheSecret(name, text);
    detail::wipe(text);
    co_return kept;
}

void SecretSharing::handleToDeviceEvent(const json& event)
{
    if (readString(event, "type") != u"m.secret.request"_s)
        return;
    runDetached(answer(event), u"A secret request could not be answered"_s);
}

QCoro::Task<void> SecretSharing::answer(json event)
{
    const auto alive = alive_;
    const json* content = findMember(event, "content");
    if (!content || !content->is_object() || readString(*content, "action") != u"request"_s)
        co_return;  // a cancellation: nothing of ours waits for it
    const QString sender = readString(event, "sender");
    const QString name = readString(*content, "name");
    const QString deviceId = readString(*content, "requesting_device_id");
    const QString requestId = readString(*content, "request_id");
    const QString ownUser = machine_.userId();
    if (deviceId == machine_.deviceId())
        co_return;  // our own request, echoed to us
    auto refuse = [&](const char* why) {
        Logs::instance().w(u"A secret request was refused: "_s + QLatin1String(why), deviceId);
        emit secretRequestRefused(deviceId, name);
    };
    if (sender != ownUser || deviceId.isEmpty() || requestId.isEmpty()) {
        refuse("it does not come from a device of ours");
        co_return;
    }
    if (!isCached(name)) {
        refuse("the secret is not held here");
        co_return;
    }
    if (!store_.device(ownUser, deviceId)) {
        const QStringList own{ownUser};
        auto refreshing = machine_.queryDeviceLists(own);
        co_await refreshing;
        if (!*alive)
            co_return;
    }
    const auto device = store_.device(ownUser, deviceId);
    if (!device || !machine_.isDeviceVerified(*device)) {
        refuse("the device is not verified");
        co_return;
    }
    // A request that came Olm-encrypted must come from that device's own session.
    const QString senderKey = readString(event, "sender_key");
    if (!senderKey.isEmpty() && senderKey != device->curve25519()) {
        refuse("it came from another device's session");
        co_return;
    }
    const auto value = secret(name);
    if (!value)
        co_return;
    json reply{{"request_id", requestId.toStdString()}, {"secret", value->toStdString()}};
    const QString type = u"m.secret.send"_s;
    std::vector<StoredDevice> targets{*device};
    auto sending = machine_.sendEncryptedToDevices(type, reply, targets);
    const int sent = co_await sending;
    detail::wipe(reply["secret"].get_ref<std::string&>());
    if (!*alive)
        co_return;
    if (sent == 1) {
        Logs::instance().i(u"A secret request of a verified own device was answered"_s);
        emit secretRequestAnswered(deviceId, name);
    } else {
        refuse("no Olm session with the device");
    }
}

} // namespace matrix::e2ee
