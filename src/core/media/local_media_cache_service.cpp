#include "core/media/local_media_cache_service.h"

#include "core/services/app_log_service.h"
#include "platform/async/shared_task.h"

namespace zv {

namespace {

QString scopedKey(const QString& userId, const QString& key)
{
    // A user id never holds a newline, so two scopes never meet.
    return userId + u'\n' + key;
}

} // namespace

struct LocalMediaCacheService::State
{
    struct Entry {
        QByteArray bytes;
        std::list<QString>::iterator use;
    };
    struct Run {
        quint64 id = 0;
        platform::async::SharedTask<std::optional<QByteArray>> task;
    };

    QHash<QString, Entry> entries;
    std::list<QString> recency;  // most recently used first
    QHash<QString, Run> running;
    quint64 nextRunId = 0;

    std::optional<QByteArray> lookup(const QString& scoped)
    {
        auto found = entries.find(scoped);
        if (found == entries.end())
            return std::nullopt;
        recency.splice(recency.begin(), recency, found->use);
        return found->bytes;
    }

    void keep(const QString& scoped, const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        if (auto found = entries.find(scoped); found != entries.end()) {
            found->bytes = bytes;
            recency.splice(recency.begin(), recency, found->use);
            return;
        }
        recency.push_front(scoped);
        entries.insert(scoped, Entry{bytes, recency.begin()});
        while (entries.size() > kMemoryEntries) {
            entries.remove(recency.back());
            recency.pop_back();
        }
    }
};

QCoro::Task<std::optional<QByteArray>> LocalMediaCacheService::runLoader(std::weak_ptr<State> weakState,
    QString scoped, quint64 runId, Loader loader)
{
    std::optional<QByteArray> result;
    std::exception_ptr failure;
    try {
        auto loading = loader();
        result = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto state = weakState.lock()) {
        // Only this run's own entry goes: a reset may have let a newer run take the key meanwhile.
        if (auto found = state->running.find(scoped); found != state->running.end() && found->id == runId) {
            state->running.erase(found);
            if (!failure && result)
                state->keep(scoped, *result);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

LocalMediaCacheService::LocalMediaCacheService()
    : state_(std::make_shared<State>())
{
}

LocalMediaCacheService::~LocalMediaCacheService() = default;

LocalMediaCacheService& LocalMediaCacheService::instance()
{
    static LocalMediaCacheService cache;
    return cache;
}

std::optional<QByteArray> LocalMediaCacheService::getMediaBytes(const QString& key, const QString& userId)
{
    if (key.isEmpty())
        return std::nullopt;
    return state_->lookup(scopedKey(userId, key));
}

std::optional<QByteArray> LocalMediaCacheService::getMemoryMedia(const QString& eventId, const QString& userId)
{
    return getMediaBytes(eventId, userId);
}

void LocalMediaCacheService::saveMediaBytes(const QString& key, const QByteArray& bytes, const QString& userId)
{
    if (key.isEmpty())
        return;
    state_->keep(scopedKey(userId, key), bytes);
}

QCoro::Task<std::optional<QByteArray>> LocalMediaCacheService::loadWithDeduplication(QString key, QString userId,
    Loader loader)
{
    if (key.isEmpty())
        co_return std::nullopt;
    const QString scoped = scopedKey(userId, key);
    const auto state = state_;
    if (auto cached = state->lookup(scoped))
        co_return cached;
    platform::async::SharedTask<std::optional<QByteArray>> task;
    if (const auto found = state->running.constFind(scoped); found != state->running.constEnd()) {
        task = found->task;
    } else {
        const quint64 runId = ++state->nextRunId;
        // Registered before the loader starts, so that a loader settling at once finds (and removes) it.
        State::Run& run = state->running[scoped];
        run.id = runId;
        task = platform::async::SharedTask<std::optional<QByteArray>>(
            runLoader(std::weak_ptr<State>(state), scoped, runId, std::move(loader)));
        if (auto again = state->running.find(scoped); again != state->running.end() && again->id == runId)
            again->task = task;
    }
    auto outcome = co_await task;
    co_return outcome;
}

void LocalMediaCacheService::resetMemoryCache()
{
    state_->entries.clear();
    state_->recency.clear();
    state_->running.clear();
    AppLogService::info(QStringLiteral("🧹 [LocalMediaCacheService] Memory cache and in-flight downloads reset"),
        QStringLiteral("MEDIA"));
}

int LocalMediaCacheService::memoryEntryCount() const
{
    return static_cast<int>(state_->entries.size());
}

} // namespace zv
