#include "platform/matrix/e2ee/secret_storage_access.h"

#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/recovery_key.h"

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;
namespace qtjson = zv::platform::json;

namespace {

QString keyEventType(const QString& keyId)
{
    return QString::fromLatin1(kKeyEventTypePrefix) + keyId;
}

} // namespace

// ---- SecretStorageKey

SecretStorageKey::SecretStorageKey(QString keyId, QByteArray key)
    : keyId_(std::move(keyId))
    , key_(std::move(key))
{
}

SecretStorageKey::~SecretStorageKey()
{
    release();
}

SecretStorageKey& SecretStorageKey::operator=(const SecretStorageKey& other)
{
    if (this != &other) {
        release();
        keyId_ = other.keyId_;
        key_ = other.key_;
    }
    return *this;
}

void SecretStorageKey::release()
{
    // Copies share one buffer: only the last one may clear it.
    if (key_.isDetached())
        detail::wipe(key_);
    key_.clear();
}

QString SecretStorageKey::recoveryKey() const
{
    return encodeRecoveryKey(key_);
}

// ---- SecretStorageAccess

SecretStorageAccess::SecretStorageAccess(std::shared_ptr<Api> api, QString userId)
    : api_(std::move(api))
    , userId_(std::move(userId))
{
}

QCoro::Task<std::optional<json>> SecretStorageAccess::accountData(QString type)
{
    try {
        auto reading = getAccountData(*api_, userId_, type);
        json content = co_await reading;
        co_return content;
    } catch (const MatrixException& error) {
        if (!error.isNotFound())
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SecretStorageAccess::defaultKeyId()
{
    const QString type = QString::fromLatin1(kDefaultKeyEventType);
    auto reading = accountData(type);
    const auto content = co_await reading;
    std::optional<QString> keyId;
    if (content) {
        if (const auto key = qtjson::optString(*content, "key"); key && !key->isEmpty())
            keyId = *key;
    }
    co_return keyId;
}

QCoro::Task<std::optional<SecretStorageKeyDescription>> SecretStorageAccess::keyDescription(QString keyId)
{
    const QString type = keyEventType(keyId);
    auto reading = accountData(type);
    const auto content = co_await reading;
    if (!content)
        co_return std::nullopt;
    auto description = SecretStorageKeyDescription::fromJson(*content);
    if (!description)
        throw E2eeError(E2eeErrorCode::BadMessage, "the secret storage key description cannot be used");
    co_return description;
}

SecretStorageKey SecretStorageAccess::unlockWithRecoveryKey(const QString& keyId,
                                                            const SecretStorageKeyDescription& description,
                                                            const QString& recoveryKey)
{
    QByteArray key = decodeRecoveryKey(recoveryKey);
    if (!checkKey(key, description)) {
        detail::wipe(key);
        throw E2eeError(E2eeErrorCode::BadMac, "the recovery key does not open the secret storage key");
    }
    return SecretStorageKey(keyId, std::move(key));
}

QCoro::Task<SecretStorageKey> SecretStorageAccess::unlockWithPassphrase(QString keyId,
                                                                        SecretStorageKeyDescription description,
                                                                        QString passphrase)
{
    if (!description.passphrase)
        throw E2eeError(E2eeErrorCode::InvalidArgument, "the secret storage key has no passphrase");
    const PassphraseInfo info = *description.passphrase;
    auto deriving = deriveKeyFromPassphraseInBackground(passphrase, info);
    QByteArray key = co_await deriving;
    if (!checkKey(key, description)) {
        detail::wipe(key);
        throw E2eeError(E2eeErrorCode::BadMac, "the passphrase does not open the secret storage key");
    }
    SecretStorageKey unlocked(keyId, std::move(key));
    co_return unlocked;
}

QCoro::Task<NewSecretStorageKey> SecretStorageAccess::createKey(QString passphrase)
{
    QByteArray raw;
    std::optional<PassphraseInfo> info;
    if (passphrase.isEmpty()) {
        raw = zv::platform::crypto::randomBytes(kSecretStorageKeyLength);
    } else {
        info = PassphraseInfo::generate();
        const PassphraseInfo parameters = *info;
        auto deriving = deriveKeyFromPassphraseInBackground(passphrase, parameters);
        raw = co_await deriving;
    }
    const QString keyId = QString::fromLatin1(zv::platform::crypto::randomBytes(24).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    NewSecretStorageKey created{SecretStorageKey(keyId, std::move(raw)), {}};
    created.description = makeKeyDescription(created.key.key(), QString(), info);
    co_return created;
}

QCoro::Task<void> SecretStorageAccess::publishDefaultKey(NewSecretStorageKey key)
{
    const QString keyId = key.key.keyId();
    const nlohmann::ordered_json descriptionContent = key.description.toJson();
    const QString descriptionType = keyEventType(keyId);
    auto writingDescription = setAccountData(*api_, userId_, descriptionType, descriptionContent);
    co_await writingDescription;
    nlohmann::ordered_json defaultContent;
    defaultContent["key"] = keyId.toStdString();
    const QString defaultType = QString::fromLatin1(kDefaultKeyEventType);
    auto writingDefault = setAccountData(*api_, userId_, defaultType, defaultContent);
    co_await writingDefault;
}

QCoro::Task<std::optional<QByteArray>> SecretStorageAccess::readSecret(QString name, SecretStorageKey key)
{
    auto reading = accountData(name);
    const auto content = co_await reading;
    if (!content)
        co_return std::nullopt;
    const json* encrypted = qtjson::findMember(*content, "encrypted");
    const std::string keyId = key.keyId().toStdString();
    const json* copy = nullptr;
    if (encrypted)
        copy = qtjson::findMember(*encrypted, keyId);
    if (!copy)
        co_return std::nullopt;
    const auto secret = EncryptedSecret::fromJson(*copy);
    if (!secret)
        throw E2eeError(E2eeErrorCode::BadMessage, "a stored secret is malformed");
    const std::string secretName = name.toStdString();
    auto plaintext = decryptSecret(key.key(), secretName, *secret);
    if (!plaintext)
        throw E2eeError(E2eeErrorCode::BadMac, "a stored secret does not decrypt under the key");
    co_return plaintext;
}

QCoro::Task<void> SecretStorageAccess::storeSecret(QString name, SecretStorageKey key, QByteArray plaintext)
{
    const std::string secretName = name.toStdString();
    const EncryptedSecret secret = encryptSecret(key.key(), secretName, plaintext);
    detail::wipe(plaintext);
    nlohmann::ordered_json content;
    content["encrypted"][key.keyId().toStdString()] = secret.toJson();
    auto writing = setAccountData(*api_, userId_, name, content);
    co_await writing;
}

} // namespace matrix::e2ee
