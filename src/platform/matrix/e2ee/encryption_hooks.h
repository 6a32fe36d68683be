#pragma once

#include "platform/matrix/sync/encryption_hook.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QPointer>

namespace matrix::e2ee {

class CryptoMachine;

// The seams of sync processing and sending, served by a CryptoMachine. They hold it by QPointer: once the
// machine is gone, nothing is decrypted any more and sends into encrypted rooms are refused.
class MachineSyncHook : public EncryptionHook
{
public:
    explicit MachineSyncHook(CryptoMachine* machine);

    nlohmann::json processToDevice(const nlohmann::json& events) override;
    void deviceListsChanged(const QStringList& changed, const QStringList& left) override;
    void oneTimeKeysCounts(const nlohmann::json& counts, const nlohmann::json& unusedFallbackKeyTypes) override;
    std::optional<nlohmann::json> decrypt(const QString& roomId, const nlohmann::json& event) override;
    // CryptoMachine::decryptRoomEvents: the signature checks side by side.
    std::vector<std::optional<nlohmann::json>> decryptAll(
        const std::vector<std::pair<QString, const nlohmann::json*>>& events,
        const std::function<void()>& meanwhile = {}) override;

private:
    QPointer<CryptoMachine> machine_;
};

class MachineSendHook : public SendEncryptionHook
{
public:
    explicit MachineSendHook(CryptoMachine* machine);

    // Throws EncryptionNotReady while the machine has no account, and what preparing the room's keys threw.
    QCoro::Task<std::optional<Encrypted>> encrypt(QString roomId, QString type, nlohmann::ordered_json content) override;

private:
    QPointer<CryptoMachine> machine_;
};

} // namespace matrix::e2ee
