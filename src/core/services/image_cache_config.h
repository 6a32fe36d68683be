#pragma once

#include <QtGlobal>

namespace zv {

// Limits of the decoded-image cache, so that avatars and message pictures cannot take more than a bounded
// number of entries and bytes of memory. The byte limit applies to Qt's pixmap cache; Qt keeps no entry
// limit of its own, so the application's own decoded-image caches read maximumEntries() from here.
class ImageCacheConfig
{
public:
    static constexpr int kMaximumEntries = 150;

    ImageCacheConfig() = delete;

    // At most 150 images and `maximumBytes` bytes, whichever is reached first.
    static void configure(qint64 maximumBytes);

    static int maximumEntries();
    static qint64 maximumBytes();
};

} // namespace zv
