#include "features/social/state/feed_cache_store.h"

#include "core/media/cache/media_cache_disk.h"
#include "core/media/cache/media_cache_keys.h"
#include "platform/async/background.h"

#include <QDebug>
#include <QDir>
#include <QHash>
#include <QStandardPaths>

#include <coroutine>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

// The writes of each key: the document waiting to be written next (the latest wins) and who waits for which.
struct SealedFeedCacheStore::Writes
{
    struct Waiting
    {
        QString userId;
        DocumentBuilder build;
        quint64 sequence = 0;
    };
    struct Waiter
    {
        QString key;
        quint64 sequence = 0;
        std::coroutine_handle<> handle;
    };
    struct Key
    {
        bool running = false;
        quint64 issued = 0;
        quint64 done = 0;
        std::optional<Waiting> waiting;
    };
    QHash<QString, Key> keys;
    std::vector<Waiter> waiters;

    void finish(const QString& key, quint64 sequence)
    {
        keys[key].done = sequence;
        std::vector<Waiter> due;
        std::vector<Waiter> later;
        for (const Waiter& waiter : waiters) {
            if (waiter.key == key && waiter.sequence <= sequence)
                due.push_back(waiter);
            else
                later.push_back(waiter);
        }
        waiters = std::move(later);
        for (const Waiter& waiter : due)
            waiter.handle.resume();
    }

    struct Done
    {
        std::shared_ptr<Writes> writes;
        QString key;
        quint64 sequence;
        bool await_ready() const noexcept { return writes->keys.value(key).done >= sequence; }
        void await_suspend(std::coroutine_handle<> handle) { writes->waiters.push_back({key, sequence, handle}); }
        void await_resume() const noexcept {}
    };
};

namespace {

MediaCacheDisk::Places placesOf(const QString& folder)
{
    return MediaCacheDisk::Places{folder, QDir(QDir::tempPath()).filePath(QString::fromLatin1(SealedFeedCacheStore::kFolderName))};
}

std::optional<QByteArray> readSealed(QString folder, QString userId, QString key, QByteArray cipherKey)
{
    return MediaCacheDisk::readItem(placesOf(folder), userId, key, cipherKey);
}

bool writeSealed(QString folder, QString userId, QString key, SealedFeedCacheStore::DocumentBuilder build,
    QByteArray cipherKey)
{
    const QByteArray document = build();
    return MediaCacheDisk::writeItem(placesOf(folder), userId, key, document, cipherKey).has_value();
}

} // namespace

SealedFeedCacheStore::SealedFeedCacheStore(QString folder, std::shared_ptr<MediaCacheKeys> keys)
    : folder_(std::move(folder)), keys_(std::move(keys)), writes_(std::make_shared<Writes>())
{
    if (folder_.isEmpty()) {
        folder_ = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                      .filePath(QString::fromLatin1(kFolderName));
    }
    if (!keys_)
        keys_ = std::make_shared<MediaCacheKeys>(platform::SecureStore(), QString::fromLatin1(kKeyEntryPrefix));
}

SealedFeedCacheStore::~SealedFeedCacheStore()
{
    // Writers still waiting end with the store: nothing of it is touched after their wait.
    auto waiters = std::exchange(writes_->waiters, {});
    for (const Writes::Waiter& waiter : waiters)
        waiter.handle.resume();
}

QCoro::Task<std::optional<QByteArray>> SealedFeedCacheStore::read(QString userId, QString key)
{
    std::optional<QByteArray> document;
    try {
        std::shared_ptr<MediaCacheKeys> keys = keys_;
        auto keying = keys->keyFor(userId);
        const QByteArray cipherKey = co_await std::move(keying);
        auto reading = platform::async::runInBackground(readSealed, folder_, userId, key, cipherKey);
        document = co_await std::move(reading);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ The feed cache could not be read: "_s + QString::fromUtf8(error.what());
    }
    co_return document;
}

QCoro::Task<void> SealedFeedCacheStore::write(QString userId, QString key, DocumentBuilder build)
{
    std::shared_ptr<Writes> writes = writes_;
    Writes::Key& entry = writes->keys[key];
    const quint64 sequence = ++entry.issued;
    entry.waiting = Writes::Waiting{std::move(userId), std::move(build), sequence};
    if (!entry.running)
        runWrites(key);
    Writes::Done done{writes, key, sequence};
    co_await done;
}

QCoro::Task<void> SealedFeedCacheStore::runWrites(QString key)
{
    std::shared_ptr<Writes> writes = writes_;
    std::shared_ptr<MediaCacheKeys> keys = keys_;
    const QString folder = folder_;
    writes->keys[key].running = true;
    while (writes->keys[key].waiting) {
        Writes::Waiting next = std::move(*writes->keys[key].waiting);
        writes->keys[key].waiting.reset();
        try {
            auto keying = keys->keyFor(next.userId);
            const QByteArray cipherKey = co_await std::move(keying);
            auto writing = platform::async::runInBackground(writeSealed, folder, next.userId, key,
                std::move(next.build), cipherKey);
            const bool written = co_await std::move(writing);
            if (!written)
                qDebug().noquote() << u"⚠️ The feed cache has no folder to be written to"_s;
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ The feed cache could not be written: "_s + QString::fromUtf8(error.what());
        }
        writes->finish(key, next.sequence);
    }
    writes->keys[key].running = false;
}

QCoro::Task<void> SealedFeedCacheStore::remove(QString userId, QString key)
{
    // Rewritten as empty: the next read finds nothing to restore.
    auto writing = write(std::move(userId), std::move(key), [] { return QByteArray(); });
    co_await std::move(writing);
}

} // namespace zv
