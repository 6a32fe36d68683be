#include "core/matrix/crypto/verification/verification_traffic.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/verification_manager.h"

namespace zv {

bool VerificationTraffic::bind(matrix::Client* client, QObject* context, Handlers handlers)
{
    unbind();
    if (!client || !context)
        return false;
    client_ = client;
    alive_ = client;
    if (handlers.toDevice)
        toDeviceConnection_ = QObject::connect(client, &matrix::Client::toDeviceEvent, context, handlers.toDevice);
    if (auto* machine = crypto_().cryptoMachine(client); machine && handlers.decryptionFailed) {
        failureConnection_ = QObject::connect(machine, &matrix::e2ee::CryptoMachine::toDeviceDecryptionFailed, context,
            [failed = handlers.decryptionFailed](const QString&, const QString&, const QString& reason) { failed(reason); });
    }
    auto* manager = crypto_().verificationManager(client);
    if (!manager)
        return false;
    requestSubscription_ = manager->subscribeRequests(std::move(handlers.request));
    return true;
}

void VerificationTraffic::unbind()
{
    if (requestSubscription_ && alive_) {
        if (auto* manager = crypto_().verificationManager(client_))
            manager->unsubscribeRequests(requestSubscription_);
    }
    requestSubscription_ = 0;
    QObject::disconnect(toDeviceConnection_);
    QObject::disconnect(failureConnection_);
    client_ = nullptr;
    alive_.clear();
}

matrix::Client* VerificationTraffic::client() const
{
    return alive_ ? client_ : nullptr;
}

VerificationTraffic::OlmFacts VerificationTraffic::olmFacts(const QString& senderKey) const
{
    OlmFacts facts;
    matrix::Client* bound = client();
    auto* machine = bound ? crypto_().cryptoMachine(bound) : nullptr;
    if (!machine)
        return facts;
    try {
        facts.identityKey = machine->identityKeys().curve25519;
        facts.hasSession = !senderKey.isEmpty() && machine->hasOlmSession(senderKey);
    } catch (const std::exception&) {
        // No Olm account (yet): the diagnosis goes without this device's key.
        facts.identityKey.reset();
    }
    return facts;
}

} // namespace zv
