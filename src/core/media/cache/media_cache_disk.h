#pragma once

#include "core/media/cache/media_cache_stats.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zv {

// The disk tier's file work, for LocalMediaCacheService. Every function works on the values it is given and
// touches no shared state, so it may run on a background thread.
class MediaCacheDisk
{
public:
    // The folders the cache may live under: the application data folder, else the temporary folder.
    struct Places
    {
        QString documents;
        QString temporary;
    };

    // The file in an account folder that names the user the folder belongs to.
    static constexpr const char* kOwnerFileName = ".owner";

    MediaCacheDisk() = delete;

    // "global" for nobody, else the id with every character outside [a-zA-Z0-9_] turned into "_".
    static QString userPrefix(const QString& userId);
    // "vanu_media_" + the key with every character outside [a-zA-Z0-9_] turned into "_" + ".bin".
    static QString itemFileName(const QString& key);

    // The user's folder: "<base>/vanu_media_cache/<prefix>", or "<prefix>_<8 hex of SHA-256 of the id>" when the
    // first belongs to another user; under the application data folder, else under the temporary folder. With
    // `create` a missing folder is made and claimed; without, only an existing one is answered.
    static std::optional<QString> accountFolder(Places places, QString userId, bool create);

    // The item's bytes; none when there is no file or it does not open under the key (such a file is deleted).
    // A hit marks the file as used now.
    static std::optional<QByteArray> readItem(Places places, QString userId, QString key, QByteArray cipherKey);
    // Seals the bytes into the item's file (written under a temporary name, then renamed over it); the folder
    // written to. Throws when the file cannot be written; none when there is no folder.
    static std::optional<QString> writeItem(Places places, QString userId, QString key, QByteArray bytes,
        QByteArray cipherKey);
    // Deletes the user's folders.
    static void removeAccount(Places places, QString userId);
    // Deletes "<documents>/vanu_media_cache".
    static void removeAll(Places places);

    // Size and file count of the user's folder; zeros when there is none.
    static MediaCacheStats stats(Places places, QString userId);
    // When the folder holds more than `cap` bytes, deletes files oldest-used first until it holds at most
    // `target`.
    static void pruneIfNeeded(QString folder, qint64 cap, qint64 target);
};

} // namespace zv
