#include "core/notifications/previews/notification_image_cache.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

template <class Map>
void evictOldest(Map& map, QStringList& order, int limit)
{
    while (order.size() > limit)
        map.remove(order.takeFirst());
}

} // namespace

NotificationImageCache::NotificationImageCache(int maxEntries, std::optional<int> maxFailures, Clock clock)
    : maxEntries_(maxEntries), maxFailures_(maxFailures), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return QDateTime::currentDateTimeUtc(); };
}

QString NotificationImageCache::keyOf(const QString& accountId, const QString& item)
{
    return accountId + u'|' + item;
}

std::optional<QByteArray> NotificationImageCache::peek(const QString& key) const
{
    const auto found = entries_.constFind(key);
    if (found == entries_.cend())
        return std::nullopt;
    return *found;
}

void NotificationImageCache::store(const QString& key, const QByteArray& bytes)
{
    if (!entries_.contains(key))
        order_.append(key);
    entries_.insert(key, bytes);
    evictOldest(entries_, order_, maxEntries_);
    if (failures_.remove(key) > 0)
        failureOrder_.removeOne(key);
}

void NotificationImageCache::markFailure(const QString& key)
{
    if (!failures_.contains(key))
        failureOrder_.append(key);
    failures_.insert(key, clock_());
    if (maxFailures_)
        evictOldest(failures_, failureOrder_, *maxFailures_);
}

QCoro::Task<std::optional<QByteArray>> NotificationImageCache::resolve(QString key, Fetch fetch)
{
    if (auto cached = peek(key))
        co_return cached;
    const auto failed = failures_.constFind(key);
    if (failed != failures_.cend()) {
        if (failed->secsTo(clock_()) < kFailureHoldSeconds)
            co_return std::nullopt;
        failures_.remove(key);
        failureOrder_.removeOne(key);
    }
    auto running = inFlight_.value(key);
    if (!running.isValid()) {
        running = platform::async::SharedTask<std::optional<QByteArray>>(run(key, std::move(fetch)));
        if (!running.isFinished())
            inFlight_.insert(key, running);
    }
    std::optional<QByteArray> result = co_await running;
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> NotificationImageCache::run(QString key, Fetch fetch)
{
    const quint64 generation = generation_;
    NotificationImageFetch outcome;
    try {
        outcome = co_await fetch();
    } catch (...) {
        outcome = NotificationImageFetch::failure();
    }
    inFlight_.remove(key);
    // A clear since the start: the result belongs to a cache that no longer exists.
    if (generation != generation_)
        co_return std::nullopt;
    if (outcome.bytes && !outcome.bytes->isEmpty()) {
        store(key, *outcome.bytes);
        co_return outcome.bytes;
    }
    if (outcome.failed)
        markFailure(key);
    co_return std::nullopt;
}

void NotificationImageCache::clear(const QString& accountId)
{
    ++generation_;
    if (accountId.isEmpty()) {
        entries_.clear();
        order_.clear();
        failures_.clear();
        failureOrder_.clear();
        return;
    }
    const QString prefix = accountId + u'|';
    const auto drop = [&prefix](auto& map, QStringList& order) {
        for (auto it = order.begin(); it != order.end();) {
            if (it->startsWith(prefix)) {
                map.remove(*it);
                it = order.erase(it);
            } else {
                ++it;
            }
        }
    };
    drop(entries_, order_);
    drop(failures_, failureOrder_);
}

} // namespace zv
