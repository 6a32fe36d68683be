#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>

namespace matrix {
class Api;
class CryptoStore;
}

namespace matrix::e2ee {

class CryptoMachine;

// The cross-signing signatures a device gives once a key has been checked: this device signs our own master
// key; our self-signing key signs one of our own devices; our user-signing key signs another user's master key.
// Each goes up with POST /keys/signatures/upload as the key object carrying only the new signature (the server
// adds it to those it holds), and the signed user's device list is fetched again so that the trust follows from
// what the server holds.
//
// Nothing is signed on a guess: the key signed must be stored and carry a mark from a verification (the own
// master key, another user's master key) or be a verified own device, and a private key must belong to the
// public key stored for its role. Throws E2eeError(Mismatch) when that does not hold, E2eeError(BadMac) when the
// server refuses a signature, MatrixException and NetworkError as the requests throw them.
class SignatureUpload
{
public:
    // api, machine and store must outlive every call.
    SignatureUpload(std::shared_ptr<Api> api, CryptoMachine& machine, CryptoStore& store);
    ~SignatureUpload();

    // This device's signature over our master key (marked verified after a verification, or proven by its
    // private key held here).
    QCoro::Task<void> signOwnMasterKey();
    // Our self-signing key (its 32-byte seed) over one of our devices: this one or one marked verified.
    QCoro::Task<void> signOwnDevice(QString deviceId, QByteArray selfSigningSeed);
    // Our user-signing key (its seed) over userId's master key, which a verification marked verified.
    QCoro::Task<void> signUserMasterKey(QString userId, QByteArray userSigningSeed);

private:
    QCoro::Task<void> upload(QString userId, QString keyId, nlohmann::json signedObject);

    std::shared_ptr<Api> api_;
    CryptoMachine& machine_;
    CryptoStore& store_;
    std::shared_ptr<bool> alive_;
};

} // namespace matrix::e2ee
