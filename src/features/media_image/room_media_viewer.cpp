#include "features/media_image/room_media_viewer.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/media_mime_resolver.h"
#include "features/media_image/image_bytes_cache.h"
#include "features/media_image/image_media_source.h"
#include "features/media_image/vanu_image_viewer_dialog.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zv {

namespace {

RoomMediaViewer::Opener& opener()
{
    static RoomMediaViewer::Opener installed;
    return installed;
}

RoomMediaViewer::VideoOpener& videoOpener()
{
    static RoomMediaViewer::VideoOpener installed;
    return installed;
}

// What the stand-in shows a message as: its kind, else the kind of its MIME type or file name.
CanonicalMediaKind viewedKindOf(const TimelineMessage& message)
{
    if (message.type == MessageType::image)
        return CanonicalMediaKind::image;
    if (message.type == MessageType::video)
        return CanonicalMediaKind::video;
    return MediaMimeResolver::kindFor(
        MediaMimeResolver::resolve(message.filename.value_or(message.body), message.mimetype));
}

std::shared_ptr<ImageMediaSource>& sourceSlot()
{
    static std::shared_ptr<ImageMediaSource> source;
    return source;
}

QCoro::Task<void> openWhenLoaded(QPointer<QWidget> context, QString eventId, QString roomId)
{
    std::shared_ptr<ImageMediaSource> source = ImageMediaSource::installed();
    std::optional<TimelineMessage> message;
    if (source)
        message = source->cachedMessage(roomId, eventId);
    std::optional<CanonicalMediaKind> kind;
    if (message)
        kind = viewedKindOf(*message);
    // A video, or a message the list no longer holds whose player may still be kept.
    if (videoOpener() && (!kind || *kind == CanonicalMediaKind::video)) {
        bool opened = false;
        if (context)
            opened = videoOpener()(context, eventId, roomId, message);
        if (opened || kind)
            co_return;
    }
    if (kind && *kind != CanonicalMediaKind::image)
        co_return;
    const QString key = ImageBytesCache::staticKey(eventId);
    std::optional<QByteArray> bytes = ImageBytesCache::instance().get(key);
    if (!bytes)
        bytes = LocalMediaCacheService::instance().getMemoryMedia(eventId);
    if (!bytes && source && message && source->hasRoomService()) {
        try {
            auto loading = source->getMediaBytes(roomId, *message);
            bytes = co_await std::move(loading);
        } catch (const std::exception&) {
            bytes.reset();
        }
        if (bytes && !bytes->isEmpty())
            ImageBytesCache::instance().save(key, *bytes);
    }
    if (!context || !bytes || bytes->isEmpty())
        co_return;
    std::optional<QString> fileName;
    if (message)
        fileName = message->filename;
    VanuImageViewerDialog::open(context, eventId, fileName, roomId, bytes, std::nullopt);
}

QCoro::Task<void> openDetached(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception&) {
    }
}

} // namespace

std::shared_ptr<ImageMediaSource> ImageMediaSource::installed()
{
    return sourceSlot();
}

void ImageMediaSource::install(std::shared_ptr<ImageMediaSource> source)
{
    sourceSlot() = std::move(source);
}

void RoomMediaViewer::open(QWidget* context, const QString& eventId, const QString& roomId)
{
    if (!context)
        return;
    if (opener())
        opener()(context, eventId, roomId);
    else
        openPicture(context, eventId, roomId);
}

RoomMediaViewer::VideoOpener RoomMediaViewer::setVideoOpener(VideoOpener replacement)
{
    VideoOpener previous = std::move(videoOpener());
    videoOpener() = std::move(replacement);
    return previous;
}

RoomMediaViewer::Opener RoomMediaViewer::setOpener(Opener replacement)
{
    Opener previous = std::move(opener());
    opener() = std::move(replacement);
    return previous;
}

void RoomMediaViewer::openPicture(QWidget* context, const QString& eventId, const QString& roomId)
{
    openDetached(openWhenLoaded(context, eventId, roomId));
}

} // namespace zv
