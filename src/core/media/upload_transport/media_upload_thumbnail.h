#pragma once

#include "core/media/upload_jobs/media_upload_job.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace zv::platform {
class VideoPlayerService;
}

namespace zv {

// A small picture sent beside a picture or a video so that other clients draw galleries, bubbles and quotes
// without fetching and decoding the whole file: its encoded bytes and what thumbnail_info says of them.
struct MediaUploadThumbnail
{
    QByteArray bytes;
    QString mimetype;
    int w = 0;
    int h = 0;

    bool operator==(const MediaUploadThumbnail&) const = default;
};

// Making thumbnails: the longer side brought down to kLongestSide (never up), orientation applied, no metadata
// kept; JPEG at kJpegQuality, PNG when the picture has transparent pixels. The pure functions may run on any
// thread; firstVideoFrame runs on the main thread (the video player's).
class MediaUploadThumbnails
{
public:
    MediaUploadThumbnails() = delete;

    static constexpr int kLongestSide = 800;
    static constexpr int kJpegQuality = 80;
    // What decoding a picture for its thumbnail may take; a larger picture gets none.
    static constexpr int kAllocationLimitMiB = 256;

    // The thumbnail of a picture; none when the bytes do not decode, or when the picture is no larger than its
    // thumbnail would be (its longer side within kLongestSide, or its bytes no more than the thumbnail's).
    static std::optional<MediaUploadThumbnail> fromPicture(const QByteArray& bytes);
    // The thumbnail of a decoded frame (a video's first); none for a null image.
    static std::optional<MediaUploadThumbnail> fromFrame(const QImage& frame);

    // The thumbnail of a picture (made on a worker thread) or of a video (from the first frame the video player
    // gives, the registered one when none is given, whose engine loads on first use; scaled and encoded on a
    // worker thread); none for other kinds and whenever it cannot be made. Main thread.
    static QCoro::Task<std::optional<MediaUploadThumbnail>> make(MediaUploadKind kind, QByteArray bytes,
        QString fileName, platform::VideoPlayerService* players = nullptr);

    // The first frame of a video whose bytes are in memory, through the platform's video player (muted); a null
    // image when the player is missing, the video fails or no frame comes within the timeout.
    static QCoro::Task<QImage> firstVideoFrame(platform::VideoPlayerService* players, QByteArray bytes,
        QString fileName, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // A fresh opaque picture with only the pixels: no text keys or other metadata of the source reach an
    // encoder, and transparent areas become white instead of black.
    static QImage opaqueCopy(const QImage& image);

private:
    static std::optional<MediaUploadThumbnail> encode(const QImage& image);
};

} // namespace zv
