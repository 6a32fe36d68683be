#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace matrix {
class Api;
class CryptoStore;
}

namespace matrix::e2ee {

class CryptoMachine;

// The secrets this device holds in memory (the three cross-signing private keys and the backup key, each as the
// text secret storage keeps) and their sharing between our own devices with m.secret.request / m.secret.send.
//
// Security rules kept here: a secret is only ever sent Olm-encrypted, to one of our own devices that is
// verified, in answer to its request; a secret is only taken when it belongs to the account's public key of its
// role (the stored cross-signing key, the server's current backup version), after CryptoMachine accepted it
// (Olm-encrypted, from a verified own device, answering a request of ours). No secret is logged.
class SecretSharing : public QObject
{
    Q_OBJECT

public:
    // api, machine and store must outlive the object.
    SecretSharing(std::shared_ptr<Api> api, CryptoMachine& machine, CryptoStore& store, QObject* parent = nullptr);
    ~SecretSharing() override;

    // m.cross_signing.master, .self_signing, .user_signing and m.megolm_backup.v1.
    static QStringList sharedSecretNames();

    // ---- the cache

    // Keeps a secret the user unlocked or a set-up made. False (nothing kept) for a name not shared here, a text
    // that is not a 32-byte key, or a cross-signing key that is not the private half of the stored public key.
    bool cacheSecret(const QString& name, const QByteArray& text);
    std::optional<QByteArray> secret(const QString& name) const;
    bool isCached(const QString& name) const;
    // The self-signing and user-signing keys are both held.
    bool crossSigningKeysCached() const;
    // Forgets (and wipes) every secret.
    void clear();

    // ---- sharing

    // Asks deviceId ("*": all our other devices) for the shared secrets this device lacks; the names asked for.
    QCoro::Task<QStringList> requestMissingSecrets(QString deviceId);
    // A secret that CryptoMachine accepted (secretReceived): checked against the account's public keys, then kept.
    QCoro::Task<bool> takeReceivedSecret(QString name, QByteArray text);
    // An m.secret.request (as sync hands it over, in the clear or decrypted): answered when it comes from a
    // verified device of ours and we hold the secret; refused (logged) otherwise.
    void handleToDeviceEvent(const nlohmann::json& event);

signals:
    void secretCached(const QString& name);
    // A request was answered (m.secret.send sent) or refused; for diagnostics.
    void secretRequestAnswered(const QString& deviceId, const QString& name);
    void secretRequestRefused(const QString& deviceId, const QString& name);

private:
    QCoro::Task<void> answer(nlohmann::json event);
    QCoro::Task<std::optional<QString>> backupPublicKey();

    std::shared_ptr<Api> api_;
    CryptoMachine& machine_;
    CryptoStore& store_;
    std::map<QString, QByteArray> secrets_;
    std::shared_ptr<bool> alive_;
};

} // namespace matrix::e2ee
