#include "platform/matrix/e2ee/encryption_hooks.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/crypto_machine.h"

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

MachineSyncHook::MachineSyncHook(CryptoMachine* machine)
    : machine_(machine)
{
}

nlohmann::json MachineSyncHook::processToDevice(const nlohmann::json& events)
{
    return machine_ ? machine_->processToDevice(events) : events;
}

void MachineSyncHook::deviceListsChanged(const QStringList& changed, const QStringList& left)
{
    if (machine_)
        machine_->deviceListsChanged(changed, left);
}

void MachineSyncHook::oneTimeKeysCounts(const nlohmann::json& counts, const nlohmann::json& unusedFallbackKeyTypes)
{
    if (machine_)
        machine_->oneTimeKeysCounts(counts, unusedFallbackKeyTypes);
}

std::optional<nlohmann::json> MachineSyncHook::decrypt(const QString& roomId, const nlohmann::json& event)
{
    if (!machine_ || !machine_->isReady())
        return std::nullopt;
    return machine_->decryptForSync(roomId, event);
}

std::vector<std::optional<nlohmann::json>> MachineSyncHook::decryptAll(
    const std::vector<std::pair<QString, const nlohmann::json*>>& events, const std::function<void()>& meanwhile)
{
    if (!machine_ || !machine_->isReady()) {
        if (meanwhile)
            meanwhile();
        return std::vector<std::optional<nlohmann::json>>(events.size());
    }
    auto outcomes = machine_->decryptRoomEvents(events, meanwhile);
    std::vector<std::optional<nlohmann::json>> clear;
    clear.reserve(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        auto& outcome = outcomes[i];
        if (!outcome.decrypted() && outcome.failure != DecryptionFailure::missingKey) {
            Logs::instance().w(u"A room event could not be decrypted"_s,
                               zv::platform::json::readString(*events[i].second, "event_id") + u' ' + outcome.reason);
        }
        clear.push_back(std::move(outcome.event));
    }
    return clear;
}

MachineSendHook::MachineSendHook(CryptoMachine* machine)
    : machine_(machine)
{
}

QCoro::Task<std::optional<SendEncryptionHook::Encrypted>> MachineSendHook::encrypt(QString roomId, QString type,
    nlohmann::ordered_json content)
{
    if (!machine_ || !machine_->isReady())
        throw EncryptionNotReady();
    const QPointer<CryptoMachine> machine = machine_;
    // The clear content is sorted for the payload; the wire content keeps the keys the machine writes.
    nlohmann::json clear = nlohmann::json::parse(content.dump());
    auto encrypting = machine->encryptRoomEvent(roomId, type, clear);
    const nlohmann::json encrypted = co_await encrypting;
    co_return Encrypted{u"m.room.encrypted"_s, nlohmann::ordered_json::parse(encrypted.dump())};
}

} // namespace matrix::e2ee
