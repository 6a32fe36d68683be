#pragma once

#include "platform/matrix/e2ee/secret_storage.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace matrix {
class Api;
}

namespace matrix::e2ee {

// A secret storage key opened by the user: its id and the 32 raw key bytes, wiped when it goes away.
class SecretStorageKey
{
public:
    SecretStorageKey() = default;
    SecretStorageKey(QString keyId, QByteArray key);
    ~SecretStorageKey();
    SecretStorageKey(const SecretStorageKey& other) = default;
    // The key held before is wiped (when no other copy shares it).
    SecretStorageKey& operator=(const SecretStorageKey& other);

    bool isValid() const { return !keyId_.isEmpty() && key_.size() == kSecretStorageKeyLength; }
    QString keyId() const { return keyId_; }
    const QByteArray& key() const { return key_; }
    // The key as the user keeps it (the recovery key text).
    QString recoveryKey() const;

private:
    void release();

    QString keyId_;
    QByteArray key_;
};

// A key made by SecretStorageAccess::createKey and its description (with the key check).
struct NewSecretStorageKey {
    SecretStorageKey key;
    SecretStorageKeyDescription description;
};

// Secret storage in the account data of our user: the default key, key descriptions, and secrets encrypted
// under a key. Errors: MatrixException and NetworkError as the requests throw them; E2eeError for a key that
// does not open, a malformed description, or a secret that does not decrypt. No error text carries a key,
// a passphrase or a secret.
class SecretStorageAccess
{
public:
    SecretStorageAccess(std::shared_ptr<Api> api, QString userId);

    // The id in m.secret_storage.default_key, read from the server; nullopt when none is set.
    QCoro::Task<std::optional<QString>> defaultKeyId();
    // m.secret_storage.key.<keyId>; nullopt when the server has none. Throws E2eeError(BadMessage) for a
    // description this client cannot use.
    QCoro::Task<std::optional<SecretStorageKeyDescription>> keyDescription(QString keyId);

    // Opens the key with a recovery key the user typed (or one stored earlier): it must pass the description's
    // key check (checkKey) before it is returned. Throws RecoveryKeyError for a malformed text and
    // E2eeError(BadMac) for a key that is not this one.
    static SecretStorageKey unlockWithRecoveryKey(const QString& keyId, const SecretStorageKeyDescription& description,
                                                  const QString& recoveryKey);
    // Opens the key with its passphrase; the KDF runs on a worker. Throws E2eeError(InvalidArgument) when the
    // key has no passphrase and E2eeError(BadMac) for a wrong one.
    static QCoro::Task<SecretStorageKey> unlockWithPassphrase(QString keyId, SecretStorageKeyDescription description,
                                                              QString passphrase);

    // A new key: random, or derived (on a worker) from the passphrase when one is given. Nothing is written.
    static QCoro::Task<NewSecretStorageKey> createKey(QString passphrase);
    // Writes the key's description and makes it the default key.
    QCoro::Task<void> publishDefaultKey(NewSecretStorageKey key);

    // The secret's plaintext; nullopt when the account data holds no copy under this key. Throws E2eeError
    // (BadMac) when the copy does not decrypt under it. The caller wipes the plaintext.
    QCoro::Task<std::optional<QByteArray>> readSecret(QString name, SecretStorageKey key);
    // Writes the secret encrypted under key; copies under other keys are dropped.
    QCoro::Task<void> storeSecret(QString name, SecretStorageKey key, QByteArray plaintext);

private:
    QCoro::Task<std::optional<nlohmann::json>> accountData(QString type);

    std::shared_ptr<Api> api_;
    QString userId_;
};

} // namespace matrix::e2ee
