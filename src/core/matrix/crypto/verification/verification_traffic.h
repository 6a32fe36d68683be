#pragma once

#include "core/matrix/crypto/verification/key_verification.h"

#include <nlohmann/json.hpp>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

class MatrixCryptoService;

// The verification traffic of one client, for the listener that shows other devices' requests on any page:
// the requests the engine's verification manager announces, the client's to-device events, the to-device
// messages the engine could not decrypt, and what the engine knows of Olm sessions for diagnosing them.
// bind() follows one client (replacing the previous one); unbind() and the destructor drop every
// connection. Main thread only.
class VerificationTraffic
{
public:
    struct Handlers {
        std::function<void(const std::shared_ptr<matrix::e2ee::KeyVerification>& request)> request;
        std::function<void(const nlohmann::json& event)> toDevice;
        std::function<void(const QString& reason)> decryptionFailed;
    };

    // `crypto` is asked at every use: the session may replace its encryption service.
    explicit VerificationTraffic(std::function<MatrixCryptoService&()> crypto) : crypto_(std::move(crypto)) {}
    ~VerificationTraffic() { unbind(); }
    VerificationTraffic(const VerificationTraffic&) = delete;
    VerificationTraffic& operator=(const VerificationTraffic&) = delete;

    // Follows `client` in `context`: its to-device events and decryption failures always, its verification
    // requests once its encryption is ready (false while it is not; bind again later).
    bool bind(matrix::Client* client, QObject* context, Handlers handlers);
    void unbind();

    // The bound client, while it lives; null otherwise.
    matrix::Client* client() const;
    // This device's Curve25519 identity key and whether an Olm session with `senderKey` exists; no key while
    // the client has no Olm account.
    struct OlmFacts {
        std::optional<QString> identityKey;
        bool hasSession = false;
    };
    OlmFacts olmFacts(const QString& senderKey) const;

private:
    std::function<MatrixCryptoService&()> crypto_;
    matrix::Client* client_ = nullptr;
    QPointer<QObject> alive_;
    int requestSubscription_ = 0;
    QMetaObject::Connection toDeviceConnection_;
    QMetaObject::Connection failureConnection_;
};

} // namespace zv
