#pragma once

#include "core/media/upload_jobs/media_upload_mode.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

// One file picked for sending. The caller builds it; the preview and the caller share it, and the preview
// writes its caption (trimmed) when the user leaves the file or sends. Everything else stays as built, but for
// the pixel size that MediaSelectionMeasurer fills in on a copy.
struct MediaPreviewItem
{
    QByteArray bytes;
    QString name;     // as picked
    QString mimeType; // resolved from the name and the picker's type
    bool isImage = false;
    bool isVideo = false;
    qint64 sizeBytes = 0; // bytes.size()
    std::optional<int> width;
    std::optional<int> height;
    QString caption;

    // A fresh item: the size from the bytes, no pixel size, an empty caption.
    static std::shared_ptr<MediaPreviewItem> make(QByteArray bytes, QString name, QString mimeType, bool isImage,
        bool isVideo);

    QString formattedSize() const { return formattedSizeOf(sizeBytes); }
    // "1023 B", "12.5 KB" (one decimal under a MiB), "1.00 MB" (two decimals above).
    static QString formattedSizeOf(qint64 bytes);
};

using MediaPreviewItems = std::vector<std::shared_ptr<MediaPreviewItem>>;

// What the user decided in the preview: the files kept, in the order given, each with its caption; the caption
// field's trimmed text at the moment of sending; the upload mode chosen for this one send.
struct MediaPreviewResult
{
    MediaPreviewItems items;
    QString caption;
    MediaUploadMode uploadMode = MediaUploadMode::autoOptimize;
};

// A picture's size in pixels.
struct MediaPixelSize
{
    int width = 0;
    int height = 0;

    bool operator==(const MediaPixelSize&) const = default;
    // "MediaPixelSize(<width>x<height>)".
    QString toString() const;
};

} // namespace zv
