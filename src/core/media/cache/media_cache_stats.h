#pragma once

#include <QtGlobal>

namespace zv {

// The size of the signed-in account's disk media cache, with the fixed shares the storage screen shows as
// "Hình ảnh & Avatar" (65 %), "Video & Voice Note" (25 %) and "Tệp tin & Đính kèm Matrix" (10 %). The split does
// not look at what the files hold. All zeros: an empty or unreadable cache.
struct MediaCacheStats
{
    qint64 totalBytes = 0;
    qint64 fileCount = 0;
    qint64 imageBytes = 0;
    qint64 videoVoiceBytes = 0;
    qint64 attachmentBytes = 0;

    // The record of `totalBytes` in `fileCount` files, each share rounded to the nearest byte.
    static MediaCacheStats of(qint64 totalBytes, qint64 fileCount);

    bool operator==(const MediaCacheStats&) const = default;
};

} // namespace zv
