#include "features/media_image/image_bytes_cache.h"

#include "core/media/cache/local_media_cache_service.h"

namespace zv {

ImageBytesCache& ImageBytesCache::instance()
{
    static ImageBytesCache cache;
    return cache;
}

QString ImageBytesCache::staticKey(const QString& eventId)
{
    QString user;
    if (const auto& resolver = LocalMediaCacheService::userIdResolver())
        user = resolver();
    return user + u'|' + eventId;
}

std::optional<QByteArray> ImageBytesCache::get(const QString& key) const
{
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

void ImageBytesCache::save(const QString& key, const QByteArray& bytes)
{
    if (key.isEmpty() || bytes.isEmpty() || bytes.size() > maxBytes_)
        return;
    if (int(entries_.size()) >= maxEntries_)
        removeOldest();
    const auto present = entries_.find(key);
    const qint64 replaced = present == entries_.end() ? 0 : present->second.size();
    // Within the byte budget: the oldest other entries go until the new bytes fit.
    for (auto at = order_.begin(); at != order_.end() && bytes_ - replaced + bytes.size() > maxBytes_;) {
        if (*at == key) {
            ++at;
            continue;
        }
        const auto found = entries_.find(*at);
        bytes_ -= found->second.size();
        entries_.erase(found);
        at = order_.erase(at);
    }
    if (auto again = entries_.find(key); again != entries_.end()) {
        bytes_ += bytes.size() - again->second.size();
        again->second = bytes;
        return;
    }
    entries_.emplace(key, bytes);
    order_.push_back(key);
    bytes_ += bytes.size();
}

void ImageBytesCache::removeOldest()
{
    if (order_.empty())
        return;
    const auto found = entries_.find(order_.front());
    if (found != entries_.end()) {
        bytes_ -= found->second.size();
        entries_.erase(found);
    }
    order_.pop_front();
}

void ImageBytesCache::clear()
{
    order_.clear();
    entries_.clear();
    bytes_ = 0;
}

} // namespace zv
