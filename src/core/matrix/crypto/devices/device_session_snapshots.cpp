#include "core/matrix/crypto/devices/device_session_snapshots.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/store/crypto_types.h"

namespace zv {

DeviceSessionSnapshots::Owner DeviceSessionSnapshots::begin(const matrix::Client& client)
{
    return store_.begin(client);
}

bool DeviceSessionSnapshots::publish(const Owner& owner, const matrix::Client& client,
    std::vector<DeviceSessionInfo> devices)
{
    return store_.publish(owner, client, std::move(devices));
}

bool DeviceSessionSnapshots::accepts(const Owner& owner, const matrix::Client& client) const
{
    return store_.accepts(owner, client);
}

bool DeviceSessionSnapshots::isCurrent(const Owner& owner, const matrix::Client& client) const
{
    return store_.isCurrent(owner, client);
}

bool isStoredDeviceVerified(const MatrixCryptoService& crypto, matrix::Client* client,
    const matrix::StoredDevice& device)
{
    const matrix::e2ee::CryptoMachine* machine = crypto.cryptoMachine(client);
    return machine && machine->isDeviceVerified(device);
}

} // namespace zv
