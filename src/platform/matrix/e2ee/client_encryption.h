#pragma once

#include "platform/async/shared_task.h"
#include "platform/matrix/e2ee/crypto_machine.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

namespace matrix {
class Client;
}

namespace matrix::e2ee {

class MachineSendHook;
class MachineSyncHook;
class SecretSharing;
class SignatureUpload;
class VerificationManager;

// End-to-end encryption for a logged-in Client: a CryptoMachine on the client's store and request core,
// installed in its sync processing and sending. It reads each room's m.room.encryption from the client's
// rooms, forgets a room's member list when its members change, and after each sync runs the machine's
// maintenance (key uploads, outdated device lists) when the sync asked for it. Make it after the session is
// opened and drop it before the session closes.
//
// The client's to-device events feed the key verifications (VerificationManager) and the secret requests of
// our other devices (SecretSharing). What a verification proves takes effect: our master key, once a
// verification checked it, is signed by this device; a verified own device is signed by our self-signing key
// when it is held; another user's verified master key by our user-signing key. After a verification with
// another device of ours, the secrets this device lacks are asked of that device.
class ClientEncryption : public QObject
{
    Q_OBJECT

public:
    // Throws E2eeError(BadPickle) when the stored or imported account does not open under pickleKey.
    ClientEncryption(Client& client, QByteArray pickleKey, const QString& importedAccount = {},
                     QObject* parent = nullptr);
    ~ClientEncryption() override;

    CryptoMachine& machine() { return *machine_; }
    VerificationManager& verification() { return *verification_; }
    SecretSharing& secrets() { return *secrets_; }
    SignatureUpload& signatures() { return *signatures_; }

    // Uploads the device keys and one-time keys, then fetches the own user's device list.
    QCoro::Task<void> start();
    // Settles once the maintenance started by the last sync (if any) has finished.
    QCoro::Task<void> maintenanceDone();

private:
    void maintain();
    void onToDevice(const nlohmann::json& event);
    void onVerificationFinished(const QString& userId, const QString& deviceId);
    void onMasterKeyVerified(const QString& userId);
    void onDeviceVerified(const QString& userId, const QString& deviceId);
    void onSecretCached(const QString& name);
    QCoro::Task<void> takeSecret(QString name, QString secret);
    QCoro::Task<void> signThisDeviceIfNeeded();
    QCoro::Task<void> trustOwnMasterKeyFromSecret();

    QPointer<Client> client_;
    std::unique_ptr<CryptoMachine> machine_;
    std::unique_ptr<VerificationManager> verification_;
    std::unique_ptr<SecretSharing> secrets_;
    std::unique_ptr<SignatureUpload> signatures_;
    std::shared_ptr<MachineSyncHook> syncHook_;
    std::shared_ptr<MachineSendHook> sendHook_;
    bool maintenanceWanted_ = false;
    zv::platform::async::SharedTask<void> maintenance_;
    std::shared_ptr<bool> alive_;
};

} // namespace matrix::e2ee
