#pragma once

#include "platform/services/platform_service.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv::platform {

// How one secure storage operation ended. `message` says why an operation failed; it names keys at most,
// never a stored value.
struct SecureStorageOutcome
{
    enum class Status {
        Ok,
        NotFound,    // read only: no value under the key
        Unavailable, // no credential store answers on this machine
        Denied,      // the store refused access (locked, or the user said no)
        Failed,      // anything else
    };

    Status status = Status::Ok;
    QString message;

    bool ok() const { return status == Status::Ok; }

    static SecureStorageOutcome success() { return {}; }
    static SecureStorageOutcome failure(Status status, QString message) { return {status, std::move(message)}; }
};

// The operating system's credential store, keyed by text, holding bytes. The host serves it; the library
// reaches it only through this interface. The host side is not coroutine-aware, so every operation takes
// a completion callback. A callback is called exactly once, never from inside the call that started the
// operation, on the thread that started it; a callback still pending when the service is destroyed is
// dropped without being called.
class SecureStorageService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.secure_storage/1";
    const char* interfaceId() const override { return kInterfaceId; }

    using ReadCallback = std::function<void(const SecureStorageOutcome& outcome, const QByteArray& value)>;
    using DoneCallback = std::function<void(const SecureStorageOutcome& outcome)>;
    using ListCallback = std::function<void(const SecureStorageOutcome& outcome, const QStringList& keys)>;

    // The value under `key`; NotFound when there is none. `value` is empty unless the outcome is Ok.
    virtual void read(const QString& key, ReadCallback done) = 0;
    // Stores `value` under `key`, replacing what was there.
    virtual void write(const QString& key, const QByteArray& value, DoneCallback done) = 0;
    // Removes the value under `key`; removing a key that holds nothing is not an error.
    virtual void remove(const QString& key, DoneCallback done) = 0;
    // The keys starting with `prefix` (all keys for an empty prefix), in no particular order.
    virtual void listKeys(const QString& prefix, ListCallback done) = 0;
};

} // namespace zv::platform
