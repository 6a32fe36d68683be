#pragma once

// Removes every entry a test left under its keyring service.
#include "host/services/keychain_secure_storage.h"
#include "tests/support/wait_until.h"

#include <QStringList>

#include <chrono>

namespace zv::test {

inline void clearSecrets(host::KeychainSecureStorage& secrets)
{
    using namespace std::chrono_literals;
    QStringList keys;
    bool listed = false;
    secrets.listKeys(QString(), [&](const platform::SecureStorageOutcome&, const QStringList& found) {
        keys = found;
        listed = true;
    });
    waitUntil([&] { return listed; }, 20s);
    int removed = 0;
    for (const QString& key : keys)
        secrets.remove(key, [&](const platform::SecureStorageOutcome&) { ++removed; });
    waitUntil([&] { return removed == keys.size(); }, 20s);
}

} // namespace zv::test
