#include "core/services/image_cache_config.h"

#include <QPixmapCache>

#include <algorithm>
#include <limits>

namespace zv {

namespace {

// Before configure() nothing bounds the entry count; the byte limit is Qt's own default until then.
int entryLimit = std::numeric_limits<int>::max();

} // namespace

void ImageCacheConfig::configure(qint64 maximumBytes)
{
    entryLimit = kMaximumEntries;
    // The pixmap cache counts in KiB.
    const qint64 kib = std::clamp<qint64>(maximumBytes / 1024, 0, std::numeric_limits<int>::max());
    QPixmapCache::setCacheLimit(int(kib));
}

int ImageCacheConfig::maximumEntries()
{
    return entryLimit;
}

qint64 ImageCacheConfig::maximumBytes()
{
    return qint64(QPixmapCache::cacheLimit()) * 1024;
}

} // namespace zv
