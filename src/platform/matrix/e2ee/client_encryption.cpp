#include "platform/matrix/e2ee/client_encryption.h"

#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/encryption_hooks.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

ClientEncryption::ClientEncryption(Client& client, QByteArray pickleKey, const QString& importedAccount,
                                   QObject* parent)
    : QObject(parent)
    , client_(&client)
    , machine_(std::make_unique<CryptoMachine>(client.sharedApi(), client.store().crypto(), client.userId(),
                                               client.deviceId(), std::move(pickleKey)))
{
    machine_->initialize(importedAccount);
    const QPointer<Client> weak = client_;
    machine_->setRoomEncryptionLookup([weak](const QString& roomId) -> std::optional<nlohmann::json> {
        const auto room = weak ? weak->room(roomId) : nullptr;
        const auto state = room ? room->state(u"m.room.encryption"_s) : std::nullopt;
        if (!state)
            return std::nullopt;
        return state->content();
    });
    syncHook_ = std::make_shared<MachineSyncHook>(machine_.get());
    sendHook_ = std::make_shared<MachineSendHook>(machine_.get());
    client.setEncryptionHooks(syncHook_, sendHook_);

    connect(machine_.get(), &CryptoMachine::maintenanceNeeded, this, [this] { maintenanceWanted_ = true; });
    connect(&client, &Client::syncFinished, this, &ClientEncryption::maintain);
    connect(&client, &Client::roomStateEvent, this, [this](const QString& roomId, const Event& event) {
        if (event.type() == u"m.room.member"_s)
            machine_->roomMembersChanged(roomId);
    });
    connect(&client, &Client::membershipChanged, this,
            [this](const QString& roomId, Membership, std::optional<Membership>) { machine_->roomMembersChanged(roomId); });
}

ClientEncryption::~ClientEncryption()
{
    if (client_)
        client_->setEncryptionHooks(nullptr, nullptr);
}

QCoro::Task<void> ClientEncryption::start()
{
    co_await machine_->uploadKeys();
    const QStringList own{machine_->userId()};
    co_await machine_->queryDeviceLists(own);
}

void ClientEncryption::maintain()
{
    if (!maintenanceWanted_ || (maintenance_.isValid() && !maintenance_.isFinished()))
        return;
    maintenanceWanted_ = false;
    maintenance_ = zv::platform::async::SharedTask<void>(machine_->runMaintenance());
}

QCoro::Task<void> ClientEncryption::maintenanceDone()
{
    if (maintenance_.isValid()) {
        const auto running = maintenance_;
        co_await running;
    }
}

} // namespace matrix::e2ee
