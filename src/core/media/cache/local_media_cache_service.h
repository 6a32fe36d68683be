#pragma once

#include "core/media/cache/media_cache_stats.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class MediaCacheKeys;

namespace media_cache_detail {
struct CacheState;
}

// The decrypted bytes of downloaded message media, so that a picture, a video poster or an attachment is fetched
// and decrypted once. Keys are media keys (every caller passes the message's event id); every operation works for
// one account, the signed-in user's (from userIdResolver) unless a user id is given.
//
// Two tiers:
//   - memory: at most 150 items within 256 MiB, the least recently used going first; an item over 32 MiB is kept
//     on disk only. Entries are scoped by the exact user id, so two accounts never see each other's bytes.
//   - disk: one file per item, "<documents>/vanu_media_cache/<user prefix>/vanu_media_<key>.bin" (the prefix and
//     key with every character outside [a-zA-Z0-9_] turned into "_"; the prefix "global" for nobody). Each file is
//     sealed with AES-256-GCM under the account's key in the secure store (MediaCacheKeys), bound to its media
//     key, and written under a temporary name first, then renamed; a file that does not open is a miss and is
//     deleted, so nothing of an encrypted room lies on disk in the clear. A folder records its owner: when two
//     user ids give one prefix, the second user's folder is the prefix, "_" and 8 hex digits of the SHA-256 of
//     its id. A file's modification time is its last use; after a write, a folder above 524288000 bytes is
//     pruned, oldest first, down to at most 393216000 bytes.
//
// Loads of one key share one run: concurrent callers of loadWithDeduplication wait for the same disk read and,
// when that misses, the same loader. Disk work runs in the background; state is touched on the main thread only.
// Nothing here throws for its own work: a failing disk or secure store is a miss, a write left undone or a zero
// record (logged to the console). Only a loader's failure reaches the callers that share it.
class LocalMediaCacheService
{
public:
    static constexpr int kMemoryEntries = 150;
    static constexpr qint64 kMemoryBytes = 256LL * 1024 * 1024;
    static constexpr qint64 kMemoryItemBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kDiskCapBytes = 524288000;
    static constexpr qint64 kDiskPruneTargetBytes = 393216000;
    static constexpr const char* kFolderName = "vanu_media_cache";

    using Loader = std::function<QCoro::Task<std::optional<QByteArray>>()>;
    // The signed-in user's Matrix id, or an empty text when nobody is signed in.
    using UserIdResolver = std::function<QString()>;

    // Where the cache lives; an empty member takes the default: the application data folder, the system's
    // temporary folder (when the first cannot be used) and the keys in the registered secure store.
    struct Environment
    {
        std::function<QString()> documentsFolder;
        std::function<QString()> temporaryFolder;
        std::shared_ptr<MediaCacheKeys> keys;
        qint64 memoryBytes = kMemoryBytes;
        qint64 memoryItemBytes = kMemoryItemBytes;
    };

    LocalMediaCacheService();
    explicit LocalMediaCacheService(Environment environment);
    ~LocalMediaCacheService();
    LocalMediaCacheService(const LocalMediaCacheService&) = delete;
    LocalMediaCacheService& operator=(const LocalMediaCacheService&) = delete;

    // The process-wide cache, made on first use.
    static LocalMediaCacheService& instance();

    // Installed by the Matrix session when it initialises; unset counts as nobody signed in.
    static void setUserIdResolver(UserIdResolver resolver);
    static const UserIdResolver& userIdResolver();

    // The bytes held in memory for the key, at once; none for an empty key or when memory does not hold them.
    std::optional<QByteArray> getMemoryMedia(const QString& key, const std::optional<QString>& userId = std::nullopt) const;
    // Memory, else disk (a disk hit is kept in memory and its file marked used); none for an empty key or a miss.
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString key, std::optional<QString> userId = std::nullopt);
    // The same, but a disk hit is handed over without being kept in memory: for reading many large items once
    // (a gallery's thumbnails), which would otherwise push out what the screens show now.
    QCoro::Task<std::optional<QByteArray>> readMediaBytes(QString key, std::optional<QString> userId = std::nullopt);
    // Keeps non-empty bytes under a non-empty key: in memory at once, on disk once per key at a time (a save that
    // comes while the key's write runs only refreshes memory), then checks the folder's size.
    QCoro::Task<void> saveMediaBytes(QString key, QByteArray bytes, std::optional<QString> userId = std::nullopt);
    // Empty key: none, and the loader does not run. Cached bytes when there are any; otherwise one shared run of
    // the loader whose non-empty result is saved. Every caller that joined a run gets its bytes, its none or its
    // failure; a failed run is forgotten, so the next call tries again.
    QCoro::Task<std::optional<QByteArray>> loadWithDeduplication(QString key, Loader loader,
        std::optional<QString> userId = std::nullopt);

    // Drops the account's memory entries and running loads and deletes its folder and its key. Work of that
    // account still running keeps nothing afterwards.
    QCoro::Task<void> clearUserCache(std::optional<QString> userId = std::nullopt);
    // The same for every account: memory, running loads, "<documents>/vanu_media_cache" and every key.
    QCoro::Task<void> clearCache();
    // Empties memory and forgets running loads (their callers still get their outcome); the disk stays.
    void resetMemoryCache();
    // The size of the current account's folder.
    QCoro::Task<MediaCacheStats> getCacheStats();
    // Prunes the account's folder when it holds more than 524288000 bytes; joins a prune of it already running.
    QCoro::Task<void> pruneDiskCacheIfNeeded(std::optional<QString> userId = std::nullopt);

    // The account's folder as the disk tier would use it now (made when missing), or none when no folder can be
    // had.
    QCoro::Task<std::optional<QString>> accountDirectory(std::optional<QString> userId = std::nullopt);

    // Diagnostics: entries and bytes held in memory now.
    int memoryEntryCount() const;
    qint64 memoryByteCount() const;

private:
    // Shared with the work still running, which may outlive the service.
    std::shared_ptr<media_cache_detail::CacheState> state_;
};

} // namespace zv
