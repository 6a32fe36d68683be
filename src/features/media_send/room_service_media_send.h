#pragma once

#include "features/media_send/media_send_flow.h"
#include "features/media_send/reply_media_thumbnail.h"

#include <functional>

namespace zv {

class LocalMediaCacheService;
class MatrixRoomServiceImpl;
class MatrixService;

// The room service that exists now; null before it is made.
using RoomServiceLookup = std::function<MatrixRoomServiceImpl*()>;

// The room service's upload queue of the signed-in account, as the conversation reaches it: null while nobody is
// signed in or the queue has closed; one port per queue, so every screen shares its snapshots.
MediaUploadQueueLookup roomServiceUploadQueue(RoomServiceLookup rooms);

// The media send road over the process's Matrix service and room service: the sign-in generation and user, the
// room list's names, the account's upload queue when one is plugged in, and the room service's direct sends.
class RoomServiceMediaSendPort final : public MediaSendPort
{
public:
    RoomServiceMediaSendPort(MatrixService& matrix, RoomServiceLookup rooms, MediaUploadQueueLookup queue = {});

    quint64 sessionGeneration() const override;
    QString signedInUserId() const override;
    QString roomName(const QString& roomId) const override;
    QCoro::Task<MediaUploadMode> loadUploadMode(QString userId) override;
    std::shared_ptr<MediaUploadQueuePort> queue() override;

    QCoro::Task<QString> sendImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString mimeType, QString roomId) override;
    QCoro::Task<QString> sendVideo(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
        std::optional<QString> caption) override;
    QCoro::Task<QString> sendAudio(QByteArray bytes, QString fileName, QString mimeType, QString roomId) override;
    QCoro::Task<QString> sendFile(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
        std::optional<QString> caption) override;
    QCoro::Task<QString> sendText(QString roomId, QString text) override;

private:
    // The room service, or the send's failure when there is none.
    MatrixRoomServiceImpl& requireRooms() const;

    MatrixService& matrix_;
    RoomServiceLookup rooms_;
    MediaUploadQueueLookup queue_;
};

// A reply thumbnail's bytes from the media cache's memory, else through the room service.
class RoomServiceReplyThumbnailSource final : public ReplyThumbnailSource
{
public:
    RoomServiceReplyThumbnailSource(RoomServiceLookup rooms, LocalMediaCacheService& cache);

    std::optional<QByteArray> memoryMedia(const QString& eventId) const override;
    bool roomServiceExists() const override;
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message) override;
    QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message,
        QSize size) override;

private:
    RoomServiceLookup rooms_;
    LocalMediaCacheService& cache_;
};

} // namespace zv
