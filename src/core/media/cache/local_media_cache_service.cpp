#include "core/media/cache/local_media_cache_service.h"

#include "core/media/cache/media_cache_disk.h"
#include "core/media/cache/media_cache_keys.h"
#include "platform/async/background.h"
#include "platform/async/shared_task.h"

#include <QDebug>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <cmath>
#include <list>

using namespace Qt::StringLiterals;

namespace zv {

namespace async = platform::async;

namespace {

LocalMediaCacheService::UserIdResolver& resolverSlot()
{
    static LocalMediaCacheService::UserIdResolver resolver;
    return resolver;
}

// A user id never holds a newline, so two scopes never meet, also for ids that share a folder prefix.
QString scopedKey(const QString& userId, const QString& key)
{
    return userId + u'\n' + key;
}

QString scopeOf(const QString& userId)
{
    return userId + u'\n';
}

QString resolveUser(const std::optional<QString>& given)
{
    if (given)
        return given->trimmed();
    const auto& resolver = resolverSlot();
    if (!resolver)
        return QString();
    return resolver().trimmed();
}

QCoro::Task<void> quietly(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ [LocalMediaCacheService] "_s + QString::fromUtf8(error.what());
    }
}

} // namespace

MediaCacheStats MediaCacheStats::of(qint64 totalBytes, qint64 fileCount)
{
    const auto share = [totalBytes](double part) { return qint64(std::llround(double(totalBytes) * part)); };
    return MediaCacheStats{totalBytes, fileCount, share(0.65), share(0.25), share(0.1)};
}

namespace media_cache_detail {

struct CacheState
{
    using Environment = LocalMediaCacheService::Environment;
    static constexpr int kMemoryEntries = LocalMediaCacheService::kMemoryEntries;

    struct Entry
    {
        QByteArray bytes;
        std::list<QString>::iterator use;
    };
    struct Run
    {
        quint64 id = 0;
        async::SharedTask<std::optional<QByteArray>> task;
    };
    struct Prune
    {
        async::SharedTask<void> task;
        bool again = false;
    };

    Environment environment;
    QHash<QString, Entry> entries;
    std::list<QString> recency; // most recently used first
    qint64 heldBytes = 0;
    QHash<QString, Run> running;
    quint64 nextRunId = 0;
    QSet<QString> pendingWrites;
    QHash<QString, Prune> prunes;
    // Counts the clears: disk work started before one keeps nothing.
    quint64 clears = 0;

    MediaCacheDisk::Places places() const
    {
        return MediaCacheDisk::Places{environment.documentsFolder(), environment.temporaryFolder()};
    }

    std::optional<QByteArray> lookup(const QString& scoped)
    {
        auto found = entries.find(scoped);
        if (found == entries.end())
            return std::nullopt;
        recency.splice(recency.begin(), recency, found->use);
        return found->bytes;
    }

    void forget(QHash<QString, Entry>::iterator entry)
    {
        heldBytes -= entry->bytes.size();
        recency.erase(entry->use);
        entries.erase(entry);
    }

    // Memory keeps items up to the item limit, within the count and byte limits, the least recently used going
    // first; a larger item is dropped from memory (it lives on disk only).
    void keep(const QString& scoped, const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        if (auto found = entries.find(scoped); found != entries.end())
            forget(found);
        if (bytes.size() > environment.memoryItemBytes)
            return;
        while (!entries.isEmpty()
            && (entries.size() >= kMemoryEntries || heldBytes + bytes.size() > environment.memoryBytes))
            forget(entries.find(recency.back()));
        recency.push_front(scoped);
        entries.insert(scoped, Entry{bytes, recency.begin()});
        heldBytes += bytes.size();
    }

    void dropScope(const QString& scope)
    {
        for (auto entry = entries.begin(); entry != entries.end();) {
            if (entry.key().startsWith(scope)) {
                heldBytes -= entry->bytes.size();
                recency.erase(entry->use);
                entry = entries.erase(entry);
            } else {
                ++entry;
            }
        }
        running.removeIf([&scope](const auto& run) { return run.key().startsWith(scope); });
        pendingWrites.removeIf([&scope](const QString& key) { return key.startsWith(scope); });
    }

    void dropAll()
    {
        entries.clear();
        recency.clear();
        heldBytes = 0;
        running.clear();
        pendingWrites.clear();
    }
};

// The coroutines below hold the state, never the service: a service may go while its work still runs.

QCoro::Task<std::optional<QByteArray>> cipherKey(std::shared_ptr<CacheState> state, QString userId)
{
    std::optional<QByteArray> key;
    try {
        const auto keys = state->environment.keys;
        auto reading = keys->keyFor(userId);
        QByteArray read = co_await std::move(reading);
        key = std::move(read);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ [LocalMediaCacheService] No cache key, the disk tier is off: "_s
                + QString::fromUtf8(error.what());
    }
    co_return key;
}

QCoro::Task<void> pruneFolder(std::shared_ptr<CacheState> state, QString folder)
{
    if (auto found = state->prunes.find(folder); found != state->prunes.end()) {
        found->again = true;
        const auto joined = found->task;
        co_await joined;
        co_return;
    }
    auto pruning = [](std::weak_ptr<CacheState> weak, QString folder) -> QCoro::Task<void> {
        for (;;) {
            auto pruned = async::runInBackground(&MediaCacheDisk::pruneIfNeeded, folder,
                LocalMediaCacheService::kDiskCapBytes, LocalMediaCacheService::kDiskPruneTargetBytes);
            co_await std::move(pruned);
            const auto state = weak.lock();
            if (!state)
                co_return;
            auto found = state->prunes.find(folder);
            if (found == state->prunes.end() || !found->again) {
                if (found != state->prunes.end())
                    state->prunes.erase(found);
                co_return;
            }
            found->again = false;
        }
    };
    // Registered before the work starts, so that a prune ending at once finds (and removes) its entry.
    state->prunes.insert(folder, {});
    async::SharedTask<void> task(pruning(state, folder));
    if (auto found = state->prunes.find(folder); found != state->prunes.end() && !found->task.isValid())
        found->task = task;
    co_await task;
}

QCoro::Task<std::optional<QByteArray>> readDisk(std::shared_ptr<CacheState> state, QString userId, QString key,
                                                bool keepInMemory = true)
{
    auto keying = cipherKey(state, userId);
    std::optional<QByteArray> cipher = co_await std::move(keying);
    if (!cipher)
        co_return std::nullopt;
    // Named copies, and no const locals taking what co_await gives: GCC 12 handed the background call an empty
    // array from a const optional of this frame.
    const QByteArray cipherBytes = *cipher;
    const MediaCacheDisk::Places places = state->places();
    std::optional<QByteArray> bytes;
    try {
        auto reading = async::runInBackground(&MediaCacheDisk::readItem, places, userId, key, cipherBytes);
        bytes = co_await std::move(reading);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"Error reading disk media cache: "_s + QString::fromUtf8(error.what());
    }
    if (!bytes || bytes->isEmpty())
        co_return std::nullopt;
    if (keepInMemory)
        state->keep(scopedKey(userId, key), *bytes);
    co_return bytes;
}

// Memory, else the disk; a disk hit is kept in memory when asked.
QCoro::Task<std::optional<QByteArray>> memoryOrDisk(std::shared_ptr<CacheState> state, QString userId, QString key,
                                                    bool keepInMemory)
{
    if (auto held = state->lookup(scopedKey(userId, key)))
        co_return held;
    auto reading = readDisk(state, userId, key, keepInMemory);
    std::optional<QByteArray> bytes = co_await std::move(reading);
    co_return bytes;
}

QCoro::Task<void> writeDisk(std::shared_ptr<CacheState> state, QString userId, QString key, QByteArray bytes)
{
    const QString scoped = scopedKey(userId, key);
    if (state->pendingWrites.contains(scoped))
        co_return; // a write of this item runs: this save only refreshed memory
    state->pendingWrites.insert(scoped);
    const quint64 clears = state->clears;
    std::optional<QString> folder;
    bool attempted = false;
    auto keying = cipherKey(state, userId);
    std::optional<QByteArray> cipher = co_await std::move(keying);
    if (cipher && state->clears == clears) {
        attempted = true;
        const MediaCacheDisk::Places places = state->places();
        const QByteArray cipherBytes = *cipher;
        try {
            auto writing = async::runInBackground(&MediaCacheDisk::writeItem, places, userId, key, bytes, cipherBytes);
            folder = co_await std::move(writing);
        } catch (const std::exception& error) {
            qDebug().noquote() << u"Error saving disk media cache: "_s + QString::fromUtf8(error.what());
        }
    }
    state->pendingWrites.remove(scoped);
    if (attempted && state->clears != clears) {
        // The account's cache was cleared while the file was written, maybe after the clear had removed the
        // folder, or while the clear's removal ran (which then failed the write or left the folder behind): the
        // folder goes again, with whatever the write put there.
        const MediaCacheDisk::Places places = state->places();
        auto removing = async::runInBackground(&MediaCacheDisk::removeAccount, places, userId);
        co_await std::move(removing);
        co_return;
    }
    if (!folder)
        co_return;
    const QString written = *folder;
    // The size check runs on its own; the save does not wait for it.
    quietly(pruneFolder(state, written));
}

QCoro::Task<std::optional<QByteArray>> runLoad(std::weak_ptr<CacheState> weakState, QString userId, QString key,
    quint64 runId, LocalMediaCacheService::Loader loader)
{
    const QString scoped = scopedKey(userId, key);
    // Whether this run is still the one registered for its key: a reset or a clear lets a newer run take it.
    const auto current = [&weakState, &scoped, runId]() -> std::shared_ptr<CacheState> {
        auto state = weakState.lock();
        if (!state)
            return nullptr;
        const auto found = state->running.constFind(scoped);
        if (found == state->running.constEnd() || found->id != runId)
            return nullptr;
        return state;
    };
    std::optional<QByteArray> result;
    std::exception_ptr failure;
    try {
        if (const auto state = current()) {
            auto reading = readDisk(state, userId, key);
            result = co_await std::move(reading);
        }
        if (!result) {
            auto loading = loader();
            result = co_await std::move(loading);
            if (const auto state = current(); state && result && !result->isEmpty()) {
                state->keep(scoped, *result);
                auto writing = writeDisk(state, userId, key, *result);
                co_await std::move(writing);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto state = current())
        state->running.remove(scoped);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace media_cache_detail

using namespace media_cache_detail;

LocalMediaCacheService::LocalMediaCacheService()
    : LocalMediaCacheService(Environment())
{
}

LocalMediaCacheService::LocalMediaCacheService(Environment environment)
    : state_(std::make_shared<CacheState>())
{
    if (!environment.documentsFolder)
        environment.documentsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); };
    if (!environment.temporaryFolder)
        environment.temporaryFolder = [] { return QDir::tempPath(); };
    if (!environment.keys)
        environment.keys = std::make_shared<MediaCacheKeys>();
    state_->environment = std::move(environment);
}

LocalMediaCacheService::~LocalMediaCacheService() = default;

LocalMediaCacheService& LocalMediaCacheService::instance()
{
    static LocalMediaCacheService cache;
    return cache;
}

void LocalMediaCacheService::setUserIdResolver(UserIdResolver resolver)
{
    resolverSlot() = std::move(resolver);
}

const LocalMediaCacheService::UserIdResolver& LocalMediaCacheService::userIdResolver()
{
    return resolverSlot();
}

std::optional<QByteArray> LocalMediaCacheService::getMemoryMedia(const QString& key,
    const std::optional<QString>& userId) const
{
    if (key.isEmpty())
        return std::nullopt;
    return state_->lookup(scopedKey(resolveUser(userId), key));
}

QCoro::Task<std::optional<QByteArray>> LocalMediaCacheService::getMediaBytes(QString key, std::optional<QString> userId)
{
    if (key.isEmpty())
        co_return std::nullopt;
    auto reading = memoryOrDisk(state_, resolveUser(userId), key, true);
    std::optional<QByteArray> bytes = co_await std::move(reading);
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> LocalMediaCacheService::readMediaBytes(QString key, std::optional<QString> userId)
{
    if (key.isEmpty())
        co_return std::nullopt;
    auto reading = memoryOrDisk(state_, resolveUser(userId), key, false);
    std::optional<QByteArray> bytes = co_await std::move(reading);
    co_return bytes;
}

QCoro::Task<void> LocalMediaCacheService::saveMediaBytes(QString key, QByteArray bytes, std::optional<QString> userId)
{
    if (key.isEmpty() || bytes.isEmpty())
        co_return;
    const auto state = state_;
    const QString user = resolveUser(userId);
    state->keep(scopedKey(user, key), bytes);
    auto writing = writeDisk(state, user, key, bytes);
    co_await std::move(writing);
}

QCoro::Task<std::optional<QByteArray>> LocalMediaCacheService::loadWithDeduplication(QString key, Loader loader,
    std::optional<QString> userId)
{
    if (key.isEmpty())
        co_return std::nullopt;
    const auto state = state_;
    const QString user = resolveUser(userId);
    const QString scoped = scopedKey(user, key);
    if (auto held = state->lookup(scoped))
        co_return held;
    async::SharedTask<std::optional<QByteArray>> task;
    if (const auto found = state->running.constFind(scoped); found != state->running.constEnd()) {
        task = found->task;
    } else {
        const quint64 runId = ++state->nextRunId;
        // Registered before the run starts, so that a run settling at once finds (and removes) it.
        state->running.insert(scoped, CacheState::Run{runId, {}});
        task = async::SharedTask<std::optional<QByteArray>>(
            runLoad(std::weak_ptr<CacheState>(state), user, key, runId, std::move(loader)));
        if (auto again = state->running.find(scoped); again != state->running.end() && again->id == runId)
            again->task = task;
    }
    auto outcome = co_await task;
    co_return outcome;
}

QCoro::Task<void> LocalMediaCacheService::clearUserCache(std::optional<QString> userId)
{
    const auto state = state_;
    const QString user = resolveUser(userId);
    ++state->clears;
    state->dropScope(scopeOf(user));
    const MediaCacheDisk::Places places = state->places();
    auto removing = async::runInBackground(&MediaCacheDisk::removeAccount, places, user);
    co_await std::move(removing);
    const auto keys = state->environment.keys;
    auto forgetting = keys->remove(user);
    co_await std::move(forgetting);
}

QCoro::Task<void> LocalMediaCacheService::clearCache()
{
    const auto state = state_;
    ++state->clears;
    state->dropAll();
    const MediaCacheDisk::Places places = state->places();
    auto removing = async::runInBackground(&MediaCacheDisk::removeAll, places);
    co_await std::move(removing);
    const auto keys = state->environment.keys;
    auto forgetting = keys->removeAll();
    co_await std::move(forgetting);
}

void LocalMediaCacheService::resetMemoryCache()
{
    state_->dropAll();
    qDebug().noquote() << u"🧹 [LocalMediaCacheService] Memory cache and in-flight downloads reset"_s;
}

QCoro::Task<MediaCacheStats> LocalMediaCacheService::getCacheStats()
{
    const auto state = state_;
    const QString user = resolveUser(std::nullopt);
    const MediaCacheDisk::Places places = state->places();
    try {
        auto walking = async::runInBackground(&MediaCacheDisk::stats, places, user);
        MediaCacheStats stats = co_await std::move(walking);
        co_return stats;
    } catch (const std::exception&) {
    }
    co_return MediaCacheStats{};
}

QCoro::Task<void> LocalMediaCacheService::pruneDiskCacheIfNeeded(std::optional<QString> userId)
{
    const auto state = state_;
    const QString user = resolveUser(userId);
    const MediaCacheDisk::Places places = state->places();
    auto finding = async::runInBackground(&MediaCacheDisk::accountFolder, places, user, false);
    std::optional<QString> folder = co_await std::move(finding);
    if (folder) {
        const QString found = *folder;
        auto pruning = pruneFolder(state, found);
        co_await std::move(pruning);
    }
}

QCoro::Task<std::optional<QString>> LocalMediaCacheService::accountDirectory(std::optional<QString> userId)
{
    const QString user = resolveUser(userId);
    const MediaCacheDisk::Places places = state_->places();
    auto finding = async::runInBackground(&MediaCacheDisk::accountFolder, places, user, true);
    std::optional<QString> folder = co_await std::move(finding);
    co_return folder;
}

int LocalMediaCacheService::memoryEntryCount() const
{
    return int(state_->entries.size());
}

qint64 LocalMediaCacheService::memoryByteCount() const
{
    return state_->heldBytes;
}

} // namespace zv
