#pragma once

#include "core/matrix/crypto/devices/device_session_info.h"
#include "core/matrix/server/session_removal_snapshot_store.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
struct StoredDevice;
} // namespace matrix

namespace zv {

class MatrixCryptoService;

// The session list's snapshot store over the session's client, for screens that do not see the client type: a
// list is published and acted on only under the ticket of the newest load while the client it was loaded for is
// still signed in as the same user, device and homeserver (see SessionRemovalSnapshotStore). Main thread only.
class DeviceSessionSnapshots
{
public:
    using Store = SessionRemovalSnapshotStore<DeviceSessionInfo, matrix::Client>;
    using Owner = Store::Owner;

    Owner begin(const matrix::Client& client);
    bool publish(const Owner& owner, const matrix::Client& client, std::vector<DeviceSessionInfo> devices);
    bool accepts(const Owner& owner, const matrix::Client& client) const;
    bool isCurrent(const Owner& owner, const matrix::Client& client) const;

    std::shared_ptr<const std::vector<DeviceSessionInfo>> devices() const { return store_.devices(); }
    const std::optional<Owner>& publishedOwner() const { return store_.publishedOwner(); }
    quint64 generation() const { return store_.generation(); }
    QSet<QString>& selectedIds() { return store_.selectedIds(); }
    const QSet<QString>& selectedIds() const { return store_.selectedIds(); }

private:
    Store store_;
};

// Whether the client's encryption engine counts the stored device as verified; false while the client has none.
bool isStoredDeviceVerified(const MatrixCryptoService& crypto, matrix::Client* client,
    const matrix::StoredDevice& device);

} // namespace zv
