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

// End-to-end encryption for a logged-in Client: a CryptoMachine on the client's store and request core,
// installed in its sync processing and sending. It reads each room's m.room.encryption from the client's
// rooms, forgets a room's member list when its members change, and after each sync runs the machine's
// maintenance (key uploads, outdated device lists) when the sync asked for it. Make it after the session is
// opened and drop it before the session closes.
class ClientEncryption : public QObject
{
    Q_OBJECT

public:
    // Throws E2eeError(BadPickle) when the stored or imported account does not open under pickleKey.
    ClientEncryption(Client& client, QByteArray pickleKey, const QString& importedAccount = {},
                     QObject* parent = nullptr);
    ~ClientEncryption() override;

    CryptoMachine& machine() { return *machine_; }

    // Uploads the device keys and one-time keys, then fetches the own user's device list.
    QCoro::Task<void> start();
    // Settles once the maintenance started by the last sync (if any) has finished.
    QCoro::Task<void> maintenanceDone();

private:
    void maintain();

    QPointer<Client> client_;
    std::unique_ptr<CryptoMachine> machine_;
    std::shared_ptr<MachineSyncHook> syncHook_;
    std::shared_ptr<MachineSendHook> sendHook_;
    bool maintenanceWanted_ = false;
    zv::platform::async::SharedTask<void> maintenance_;
};

} // namespace matrix::e2ee
