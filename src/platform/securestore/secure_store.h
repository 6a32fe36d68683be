#pragma once

#include "platform/securestore/secure_store_error.h"
#include "platform/services/secure_storage_service.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zv::platform {

// Secrets (access tokens, pickle keys, recovery keys, store keys, provider keys) by key, over the host's
// secure storage service. Every operation throws SecureStoreError when the store fails; a missing key is
// not a failure. A pending operation keeps the service alive, and may outlive the SecureStore itself.
class SecureStore
{
public:
    // Over the service registered under names::secureStorage, looked up at each operation: a missing or
    // unavailable service fails that operation with SecureStoreError::Code::Unavailable.
    SecureStore() = default;
    // Over the given service.
    explicit SecureStore(std::shared_ptr<SecureStorageService> service);

    // The value under `key`, or nullopt when there is none.
    QCoro::Task<std::optional<QByteArray>> read(QString key) const;
    // Stores `value` under `key`, replacing what was there.
    QCoro::Task<void> write(QString key, QByteArray value) const;
    // Removes `key`; a key that holds nothing is fine.
    QCoro::Task<void> remove(QString key) const;
    // The keys that start with `prefix`, sorted.
    QCoro::Task<QStringList> listKeys(QString prefix) const;

private:
    std::shared_ptr<SecureStorageService> service() const;

    std::shared_ptr<SecureStorageService> service_;
};

} // namespace zv::platform
