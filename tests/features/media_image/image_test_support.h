#pragma once

#include "features/media_image/image_media_source.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QImageWriter>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroFuture>

#include <map>
#include <memory>
#include <optional>

namespace zv::test {

// Encoded pictures made at test time.
inline QByteArray encodedPicture(QSize size, QColor color, const char* format = "PNG",
                                 QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.write(image);
    return bytes;
}

// The session behind the views as a test drives it: each byte request waits until the test answers it (or
// answers at once from `ready`), so the order in which loads end is the test's to choose. Addresses under
// `ownHost` count as the homeserver's own media. Requests are recorded.
class ScriptedImageSource final : public ImageMediaSource
{
public:
    bool roomService = true;
    QString ownHost = QStringLiteral("https://hs.example/_matrix/media/");
    std::map<QString, std::optional<QByteArray>> ready;
    std::map<QString, QByteArray> homeserverMedia;
    QStringList requested;
    QStringList fetched;
    std::map<QString, QByteArray> thumbnails;

    bool hasRoomService() const override { return roomService; }

    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString, TimelineMessage message) override
    {
        requested << message.eventId;
        if (const auto found = ready.find(message.eventId); found != ready.end())
            co_return found->second;
        auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
        promise->start();
        pending_[message.eventId] = promise;
        QFuture<std::optional<QByteArray>> future = promise->future();
        co_await future;
        co_return future.result();
    }

    QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString, TimelineMessage message, QSize) override
    {
        if (const auto found = thumbnails.find(message.eventId); found != thumbnails.end())
            co_return found->second;
        co_return std::nullopt;
    }

    // Answers the waiting request of the event.
    bool answer(const QString& eventId, std::optional<QByteArray> bytes)
    {
        const auto found = pending_.find(eventId);
        if (found == pending_.end())
            return false;
        auto promise = found->second;
        pending_.erase(found);
        promise->addResult(std::move(bytes));
        promise->finish();
        return true;
    }

    std::optional<QString> mxcToHttpUrl(const QString& mediaUrl) const override
    {
        if (mediaUrl.startsWith(QStringLiteral("mxc://")))
            return ownHost + QStringLiteral("r0/download/") + mediaUrl.mid(6);
        if (mediaUrl.trimmed().isEmpty())
            return std::nullopt;
        return mediaUrl.trimmed();
    }

    std::optional<QString> homeserverMediaMxc(const QString& address) const override
    {
        const QString prefix = ownHost + QStringLiteral("r0/download/");
        if (!address.startsWith(prefix))
            return std::nullopt;
        return QStringLiteral("mxc://") + address.mid(prefix.size());
    }

    QCoro::Task<std::optional<QByteArray>> fetchHomeserverMedia(QString mxc) override
    {
        fetched << mxc;
        const auto found = homeserverMedia.find(mxc);
        if (found == homeserverMedia.end())
            co_return std::nullopt;
        co_return found->second;
    }

    std::optional<TimelineMessage> cachedMessage(const QString&, const QString& eventId) const override
    {
        for (const TimelineMessage& message : messages)
            if (message.eventId == eventId)
                return message;
        return std::nullopt;
    }

    std::vector<TimelineMessage> messages;

private:
    std::map<QString, std::shared_ptr<QPromise<std::optional<QByteArray>>>> pending_;
};

inline TimelineMessage pictureMessage(const QString& eventId, std::optional<qint64> width = 4000,
                                      std::optional<qint64> height = 3000,
                                      std::optional<QString> mediaUrl = QStringLiteral("mxc://hs.example/abc"))
{
    TimelineMessage message;
    message.id = eventId;
    message.eventId = eventId;
    message.type = MessageType::image;
    message.body = QStringLiteral("photo.jpg");
    message.filename = QStringLiteral("photo.jpg");
    message.mediaUrl = std::move(mediaUrl);
    message.mediaWidth = width;
    message.mediaHeight = height;
    message.senderName = QStringLiteral("Lan");
    message.senderId = QStringLiteral("@lan:hs.example");
    message.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 41));
    return message;
}

} // namespace zv::test
