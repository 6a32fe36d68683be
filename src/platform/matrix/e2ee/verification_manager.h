#pragma once

#include "platform/matrix/e2ee/verification.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace matrix {
class CryptoStore;
}

namespace matrix::e2ee {

class CryptoMachine;

// The key verifications of one device with the other devices of its user: it starts requests, routes the
// m.key.verification.* to-device events to their verification by transaction id, announces incoming
// requests, and cancels verifications that stayed idle too long.
//
// Events reach it through handleToDeviceEvents with what CryptoMachine::processToDevice returned (ClientEncryption
// hands it the client's to-device events). An event
// that came Olm-encrypted is taken only when its sender key is the one we hold for the verification's peer
// device. Verification messages are sent Olm-encrypted.
class VerificationManager : public QObject, public VerificationHost
{
    Q_OBJECT

public:
    using RequestHandler = std::function<void(const std::shared_ptr<KeyVerification>&)>;
    using Clock = std::function<qint64()>;

    // How often idle verifications are checked for their time-out.
    static constexpr int kTimeoutCheckMs = 5'000;

    // machine and store must outlive the manager.
    VerificationManager(CryptoMachine& machine, CryptoStore& store, QObject* parent = nullptr);
    ~VerificationManager() override;

    // A new verification toward deviceId ("*": all our other devices), its request sent. The target's device
    // list is fetched first; an unknown or blocked target, or our own device, throws std::invalid_argument.
    QCoro::Task<std::shared_ptr<KeyVerification>> requestVerification(QString deviceId);
    // Registers a verification (made here or elsewhere, e.g. a subclass) so that its events reach it.
    void addRequest(const std::shared_ptr<KeyVerification>& verification);
    std::shared_ptr<KeyVerification> verification(const QString& transactionId) const;
    // True while a verification is being requested or has not finished (done or failed).
    bool hasActiveVerification() const;

    // The verification events of a sync's to-device list; other events are left alone.
    void handleToDeviceEvents(const nlohmann::json& events);

    // Called with every incoming request; a new subscriber gets the latest one at once, when there is one.
    // Returns a handle for unsubscribeRequests.
    int subscribeRequests(RequestHandler handler);
    void unsubscribeRequests(int handle);

    // Cancels verifications idle longer than their time-out and forgets finished ones.
    void checkTimeouts();

    void setClock(Clock clock) { clock_ = std::move(clock); }

    // ---- VerificationHost
    QString userId() const override;
    QString deviceId() const override;
    QString ownEd25519() const override;
    std::optional<QString> deviceEd25519(const QString& userId, const QString& deviceId) const override;
    QStringList ownOtherDevices() const override;
    std::optional<QString> masterKey() const override;
    bool masterKeyTrusted() const override;
    QCoro::Task<void> sendToDevice(QString type, nlohmann::json content, QString userId, QString deviceId,
                                   QVariant requestContext) override;
    void markDeviceVerified(const QString& userId, const QString& deviceId, const QString& ed25519) override;
    void markMasterKeyVerified(const QString& publicKey) override;
    qint64 now() const override;
    QByteArray randomBytes(int count) const override;
    void verificationDone(const KeyVerification& verification) override;

signals:
    // A verification marked a device verified (for exactly the Ed25519 key checked), or our master key.
    void deviceVerified(const QString& userId, const QString& deviceId);
    void masterKeyVerified(const QString& userId, const QString& publicKey);
    // A verification finished on both sides (the peer's user and device).
    void verificationFinished(const QString& transactionId, const QString& userId, const QString& deviceId);

private:
    CryptoMachine& machine_;
    CryptoStore& store_;
    Clock clock_;
    QHash<QString, std::shared_ptr<KeyVerification>> verifications_; // by transaction id
    std::weak_ptr<KeyVerification> latestRequest_;
    std::map<int, RequestHandler> subscribers_;
    int nextHandle_ = 1;
    int starting_ = 0; // requestVerification calls still fetching the device list
    QTimer timeoutTimer_;
};

} // namespace matrix::e2ee
