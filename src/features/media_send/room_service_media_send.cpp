#include "features/media_send/room_service_media_send.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/upload_queue/media_upload_queue.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class RoomServiceQueuePort final : public MediaUploadQueuePort
{
public:
    explicit RoomServiceQueuePort(std::shared_ptr<MediaUploadQueue> queue)
        : queue_(std::move(queue))
    {
        connect(queue_.get(), &MediaUploadQueue::jobsChanged, this, [this](const QList<MediaUploadJob>& jobs) {
            emit jobsChanged(std::vector<MediaUploadJob>(jobs.begin(), jobs.end()));
        });
        connect(queue_.get(), &MediaUploadQueue::closed, this, &MediaUploadQueuePort::closed);
    }

    const MediaUploadQueue* queue() const { return queue_.get(); }
    QString userId() const override { return queue_->userId(); }
    std::vector<MediaUploadJob> snapshot() const override
    {
        const QList<MediaUploadJob> jobs = queue_->snapshot();
        return {jobs.begin(), jobs.end()};
    }
    QCoro::Task<MediaUploadJournalRejection> enqueue(MediaUploadJob job, QByteArray bytes) override
    {
        return queue_->enqueue(std::move(job), std::move(bytes));
    }
    QCoro::Task<void> cancel(QString jobId) override { return queue_->cancel(std::move(jobId)); }
    QCoro::Task<void> retry(QString jobId) override { return queue_->retry(std::move(jobId)); }

private:
    std::shared_ptr<MediaUploadQueue> queue_;
};

} // namespace

MediaUploadQueueLookup roomServiceUploadQueue(RoomServiceLookup rooms)
{
    auto last = std::make_shared<std::shared_ptr<RoomServiceQueuePort>>();
    return [rooms = std::move(rooms), last]() -> std::shared_ptr<MediaUploadQueuePort> {
        MatrixRoomServiceImpl* service = rooms ? rooms() : nullptr;
        std::shared_ptr<MediaUploadQueue> queue = service ? service->media().mediaUploadQueue() : nullptr;
        if (!queue || queue->isClosed())
            return nullptr;
        if (!*last || (*last)->queue() != queue.get())
            *last = std::make_shared<RoomServiceQueuePort>(std::move(queue));
        return *last;
    };
}

RoomServiceMediaSendPort::RoomServiceMediaSendPort(MatrixService& matrix, RoomServiceLookup rooms,
    MediaUploadQueueLookup queue)
    : matrix_(matrix), rooms_(std::move(rooms)), queue_(std::move(queue))
{
}

quint64 RoomServiceMediaSendPort::sessionGeneration() const
{
    return quint64(matrix_.sessionGeneration());
}

QString RoomServiceMediaSendPort::signedInUserId() const
{
    return matrix_.currentUserId().value_or(QString());
}

QString RoomServiceMediaSendPort::roomName(const QString& roomId) const
{
    MatrixRoomServiceImpl* rooms = rooms_ ? rooms_() : nullptr;
    if (rooms) {
        if (std::optional<RoomInfo> info = rooms->getRoomInfoById(roomId); info && !info->name.trimmed().isEmpty())
            return info->name;
    }
    return roomId;
}

QCoro::Task<MediaUploadMode> RoomServiceMediaSendPort::loadUploadMode(QString)
{
    // The settings screens keep no per-account mode yet: every account has the default.
    co_return MediaUploadMode::autoOptimize;
}

std::shared_ptr<MediaUploadQueuePort> RoomServiceMediaSendPort::queue()
{
    return queue_ ? queue_() : nullptr;
}

MatrixRoomServiceImpl& RoomServiceMediaSendPort::requireRooms() const
{
    MatrixRoomServiceImpl* rooms = rooms_ ? rooms_() : nullptr;
    if (!rooms)
        throw MessageSendException(u"Matrix client not initialized"_s, u"ROOM_NOT_FOUND"_s);
    return *rooms;
}

QCoro::Task<QString> RoomServiceMediaSendPort::sendImage(QByteArray bytes, std::optional<QString> caption,
    QString fileName, QString mimeType, QString roomId)
{
    MatrixRoomServiceImpl& rooms = requireRooms();
    co_return co_await rooms.media().sendImage(std::move(bytes), std::move(caption), std::move(fileName),
        std::move(mimeType), std::move(roomId));
}

QCoro::Task<QString> RoomServiceMediaSendPort::sendVideo(QByteArray bytes, QString fileName, QString mimeType,
    QString roomId, std::optional<QString> caption)
{
    MatrixRoomServiceImpl& rooms = requireRooms();
    co_return co_await rooms.media().sendVideo(std::move(bytes), std::move(fileName), std::move(mimeType),
        std::move(roomId), std::move(caption));
}

QCoro::Task<QString> RoomServiceMediaSendPort::sendAudio(QByteArray bytes, QString fileName, QString mimeType,
    QString roomId)
{
    MatrixRoomServiceImpl& rooms = requireRooms();
    co_return co_await rooms.media().sendAudio(std::move(bytes), std::move(fileName), std::move(mimeType),
        std::move(roomId));
}

QCoro::Task<QString> RoomServiceMediaSendPort::sendFile(QByteArray bytes, QString fileName, QString mimeType,
    QString roomId, std::optional<QString> caption)
{
    MatrixRoomServiceImpl& rooms = requireRooms();
    co_return co_await rooms.media().sendFile(std::move(bytes), std::move(fileName), std::move(mimeType),
        std::move(roomId), std::move(caption));
}

QCoro::Task<QString> RoomServiceMediaSendPort::sendText(QString roomId, QString text)
{
    MatrixRoomServiceImpl& rooms = requireRooms();
    co_return co_await rooms.sends().sendTextMessage(std::move(roomId), std::move(text));
}

RoomServiceReplyThumbnailSource::RoomServiceReplyThumbnailSource(RoomServiceLookup rooms, LocalMediaCacheService& cache)
    : rooms_(std::move(rooms)), cache_(cache)
{
}

std::optional<QByteArray> RoomServiceReplyThumbnailSource::memoryMedia(const QString& eventId) const
{
    // The message's thumbnail, small to decode, before its whole file; the room service keeps it for its viewer.
    std::optional<QString> viewer;
    if (MatrixRoomServiceImpl* rooms = rooms_ ? rooms_() : nullptr)
        viewer = rooms->viewerId();
    if (std::optional<QByteArray> thumbnail = cache_.getMemoryMedia(MediaThumbnailRules::cacheKeyOf(eventId), viewer))
        return thumbnail;
    if (std::optional<QByteArray> whole = cache_.getMemoryMedia(eventId, viewer))
        return whole;
    return cache_.getMemoryMedia(eventId);
}

bool RoomServiceReplyThumbnailSource::roomServiceExists() const
{
    return rooms_ && rooms_();
}

QCoro::Task<std::optional<QByteArray>> RoomServiceReplyThumbnailSource::getMediaBytes(QString roomId,
    TimelineMessage message)
{
    MatrixRoomServiceImpl* rooms = rooms_ ? rooms_() : nullptr;
    if (!rooms)
        co_return std::nullopt;
    co_return co_await rooms->media().getMediaBytes(std::move(roomId), std::move(message));
}

QCoro::Task<std::optional<QByteArray>> RoomServiceReplyThumbnailSource::getThumbnailBytes(QString roomId,
    TimelineMessage message, QSize size)
{
    return RoomMediaSends::thumbnailBytesOf(rooms_ ? rooms_() : nullptr, std::move(roomId), std::move(message), size);
}

} // namespace zv
