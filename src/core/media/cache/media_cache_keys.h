#pragma once

#include "platform/async/shared_task.h"
#include "platform/securestore/secure_store.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace zv {

// The key that seals one account's disk media cache: 32 random bytes per user, kept in the system's secure store
// under "vanu_matrix_media_cache_key_" and the hex SHA-256 of the user id (of the empty text for the cache of
// nobody), never in a file. A key read once is kept in memory; concurrent first reads of one user share a
// single read. Main thread only.
class MediaCacheKeys
{
public:
    static constexpr const char* kEntryPrefix = "vanu_matrix_media_cache_key_";

    // Over the registered secure storage service.
    MediaCacheKeys() = default;
    explicit MediaCacheKeys(platform::SecureStore secrets);
    // Keys of another cache of the same kind, kept under their own entry prefix.
    MediaCacheKeys(platform::SecureStore secrets, QString entryPrefix);
    virtual ~MediaCacheKeys() = default;

    // The user's key, made and stored first when there is none. Throws when the store cannot be read (a key that
    // may exist is never replaced) or a new key cannot be stored.
    virtual QCoro::Task<QByteArray> keyFor(QString userId);
    // Forgets and removes the user's key; never throws.
    virtual QCoro::Task<void> remove(QString userId);
    // Forgets and removes every user's key; never throws.
    virtual QCoro::Task<void> removeAll();

    static QString entryName(const QString& userId);
    // The entry of the user's key under this instance's prefix.
    QString entryNameOf(const QString& userId) const;

private:
    QCoro::Task<QByteArray> readOrCreate(QString userId);

    platform::SecureStore secrets_;
    QString prefix_ = QString::fromLatin1(kEntryPrefix);
    QHash<QString, QByteArray> known_;
    QHash<QString, platform::async::SharedTask<QByteArray>> reading_;
};

} // namespace zv
