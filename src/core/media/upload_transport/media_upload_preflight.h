#pragma once

#include "core/media/upload_jobs/media_upload_job.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zv {

// What the preflight hands to the upload: the MIME type, byte count and pixel size of the bytes, and the file
// name they go under when the preflight re-encoded them (the job's name with ".jpg" in place of its extension).
struct MediaPreflightMetadata
{
    QString mimetype;
    qint64 size = 0;
    std::optional<int> w;
    std::optional<int> h;
    std::optional<QString> fileName;

    bool operator==(const MediaPreflightMetadata&) const = default;
};

struct MediaPreflightResult
{
    QByteArray bytes;
    MediaPreflightMetadata metadata;
};

// The answer of a picture recompression: the new bytes, or none with the reason.
struct MediaImageOptimization
{
    std::optional<QByteArray> bytes;
    QString skipReason;

    bool isOptimized() const { return bytes && !bytes->isEmpty(); }
    static MediaImageOptimization optimized(QByteArray bytes);
    static MediaImageOptimization skipped(QString reason);
};

// Prepares the bytes of a job for upload: camera pictures (JPEG, HEIC, HEIF) are re-encoded as JPEG unless the
// job's mode is `original`; everything else goes as it came. Never fails: a recompression that fails or gives
// nothing keeps the bytes as handed in.
class MediaUploadPreflight
{
public:
    // Re-encodes picture bytes of the given MIME type; may run on any thread.
    using Compressor = std::function<MediaImageOptimization(QByteArray bytes, QString mimeType)>;

    // With the default recompression (compressImage).
    MediaUploadPreflight();
    explicit MediaUploadPreflight(Compressor compressor);

    // Runs the recompression off the calling thread.
    QCoro::Task<MediaPreflightResult> prepare(MediaUploadJob job, QByteArray bytes) const;
    // Whether prepare re-encodes this job's bytes (its result then differs from the bytes handed in).
    static bool recompresses(const MediaUploadJob& job);

    // The job's file name ending in ".jpg": its last extension replaced, or ".jpg" added; kept when it already
    // ends so (in any case).
    static QString jpegFileName(const QString& fileName);
    // JPEG at quality 85 with the shorter side brought down to 1920 pixels (never up), orientation applied
    // from the picture's metadata, no metadata kept. HEIC and HEIF are decoded with libheif, other types with
    // Qt's image readers; a picture needing more than kAllocationLimitMb to decode is skipped.
    static MediaImageOptimization compressImage(QByteArray bytes, QString mimeType);
    static constexpr int kJpegQuality = 85;
    static constexpr int kMinimumSide = 1920;
    // Qt's own default: the limit is process-wide, and pictures received from others must not get a looser
    // one. A 48-megapixel photo (192 MB as 32-bit pixels) fits.
    static constexpr int kAllocationLimitMb = 256;

private:
    Compressor compressor_;
};

} // namespace zv
