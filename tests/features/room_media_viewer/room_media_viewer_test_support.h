#pragma once

// The room media viewer's outside world for widget tests: its list held in memory, the memory cache and the
// room service's bytes as maps, and the actions it hands on recorded. The pictures, pages, decoding and the
// video player are the real ones.
#include "features/room_media_viewer/room_media_list.h"
#include "features/room_media_viewer/room_media_viewer_services.h"
#include "platform/video_player/lazy_video_player_service.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace zv::test {

inline QByteArray jpegOf(QSize size, QColor color, const QString& label = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    if (!label.isEmpty()) {
        QFont font;
        font.setPixelSize(size.height() / 8);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, label);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

inline TimelineMessage mediaMessage(const QString& eventId, MessageType type, const QString& fileName,
                                    const std::optional<QString>& mimeType)
{
    TimelineMessage message;
    message.eventId = eventId;
    message.id = eventId;
    message.type = type;
    message.body = fileName;
    message.filename = fileName;
    message.mimetype = mimeType;
    message.senderId = u"@lan:localhost"_qs;
    message.senderName = u"Nguyễn Thị Lan"_qs;
    message.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 41, 5));
    message.mediaUrl = u"mxc://localhost/"_qs + eventId.mid(1);
    message.mediaWidth = 1600;
    message.mediaHeight = 1067;
    message.fileSize = 1048577;
    return message;
}

inline TimelineMessage picture(const QString& eventId)
{
    return mediaMessage(eventId, MessageType::image, eventId.mid(1) + u".jpg"_qs, u"image/jpeg"_qs);
}

class HeldServices final : public RoomMediaViewerServices
{
public:
    explicit HeldServices(std::vector<TimelineMessage> items) : items_(std::move(items)) {}

    std::unique_ptr<RoomMediaList> openMediaList(const QString&) override
    {
        auto list = std::make_unique<HeldRoomMediaList>(items_);
        list_ = list.get();
        return list;
    }
    std::optional<QByteArray> memoryMedia(const QString& eventId) const override
    {
        if (!memory.contains(eventId))
            return std::nullopt;
        return memory.value(eventId);
    }
    bool isRoomEncrypted(const QString&) const override { return encrypted; }
    QCoro::Task<bool> openFile(QString path) override
    {
        opened << path;
        co_return true;
    }
    QCoro::Task<void> askAi(QWidget*, QString eventId, QString fileName, bool roomEncrypted, QString, QString mimeType) override
    {
        aiRequests << QStringList{eventId, fileName, roomEncrypted ? u"encrypted"_qs : u"plain"_qs, mimeType};
        co_return;
    }
    bool roomServiceExists() const override { return roomService; }
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString, TimelineMessage message) override
    {
        ++fetches;
        if (failing.contains(message.eventId))
            throw std::runtime_error("fetch failed");
        if (!served.contains(message.eventId))
            co_return std::nullopt;
        co_return served.value(message.eventId);
    }
    QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message, QSize) override
    {
        thumbnailsAsked << roomId + u' ' + message.eventId;
        if (!thumbnails.contains(message.eventId))
            co_return std::nullopt;
        co_return thumbnails.value(message.eventId);
    }
    QCoro::Task<std::optional<QByteArray>> fetchHomeserverMedia(QString) override { co_return std::nullopt; }
    bool isHomeserverMedia(const QString&) const override { return false; }
    void downloadAndSave(const QString& eventId, const QString& fileName, const std::optional<QString>&, const QString&,
                         SnackBarHost*, const QString&) override
    {
        downloads << QStringList{eventId, fileName};
    }
    QCoro::Task<MediaDownloadResult> prepareDecryptedFileForShare(QString, QString fileName, QString, QString mimeType) override
    {
        MediaDownloadResult result;
        result.isSuccess = !preparedPath.isEmpty();
        if (result.isSuccess)
            result.path = preparedPath;
        result.filename = fileName;
        result.mimeType = mimeType;
        co_return result;
    }
    QCoro::Task<bool> shareDecryptedFile(QString, QString, QString path) override
    {
        shared << path;
        co_return true;
    }
    QCoro::Task<bool> shareDecryptedBytes(QByteArray, QString fileName, QString) override
    {
        shared << fileName;
        co_return true;
    }
    bool openRoomMediaViewer(QWidget*, const QString&, const QString&) override { return false; }
    platform::VideoPlayerService* videoPlayers() override
    {
        static platform::LazyVideoPlayerService players;
        return &players;
    }

    HeldRoomMediaList& list() const { return *list_; }

    QHash<QString, QByteArray> memory;
    QHash<QString, QByteArray> served;
    QHash<QString, QByteArray> thumbnails;
    QStringList thumbnailsAsked;
    QSet<QString> failing;
    bool roomService = true;
    bool encrypted = false;
    QString preparedPath;
    int fetches = 0;
    QList<QStringList> downloads;
    QList<QStringList> aiRequests;
    QStringList opened;
    QStringList shared;

private:
    std::vector<TimelineMessage> items_;
    HeldRoomMediaList* list_ = nullptr;
};

} // namespace zv::test
