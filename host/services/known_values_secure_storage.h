#pragma once

#include "platform/services/secure_storage_service.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace zv::host {

// A secure storage service over another that knows, for each key, what this process last read from it or
// wrote to it, and lets a write of that same value end without reaching the store beneath. Saving a session
// again right after reading it (as every restore does) then costs no keyring requests for what did not
// change. Only a SHA-256 digest of each value is kept, never the value.
//
// A key is known only after an operation on it succeeded with no write or removal of that key started
// meanwhile; a failed write, any removal and any write still pending leave it unknown, so the next write
// reaches the store. A changed value always reaches it. What another process writes is not seen: a value
// changed elsewhere after this process read it is written over only when this process writes a different
// value. Reads and listings always reach the store. Same thread rules as the service beneath.
class KnownValuesSecureStorage final : public QObject, public platform::SecureStorageService
{
public:
    explicit KnownValuesSecureStorage(std::shared_ptr<platform::SecureStorageService> store);

    void read(const QString& key, ReadCallback done) override;
    void write(const QString& key, const QByteArray& value, DoneCallback done) override;
    void remove(const QString& key, DoneCallback done) override;
    void listKeys(const QString& prefix, ListCallback done) override;

private:
    struct Known
    {
        // Bumped by every write and removal started on the key: an answer to an operation started before
        // the last change began says nothing of what the store holds now.
        quint64 changes = 0;
        // Writes and removals of the key not answered yet: a read answered meanwhile may show either side.
        int pending = 0;
        bool known = false;
        bool present = false;
        QByteArray digest;
    };

    // Records what the store holds under `key` when no change of it began after `changesAtStart`.
    void learn(const QString& key, quint64 changesAtStart, bool present, const QByteArray& value);
    // Starts a change of `key`: what was known of it no longer holds. Returns the key's change count.
    quint64 beginChange(const QString& key);
    void endChange(const QString& key);

    std::shared_ptr<platform::SecureStorageService> store_;
    QHash<QString, Known> known_;
};

} // namespace zv::host
