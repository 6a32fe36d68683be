// Forwarding: a message of one room copied into another as a new message of the user.
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/server/error_description.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_timelines.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// How a media message is sent again: the defaults for a message without file name or MIME type, the word of
// its log line and the text when its bytes cannot be had.
struct MediaForwardKind
{
    QString defaultFileName;
    QString defaultMimeType;
    QString word;
    QString noBytesMessage;
};

std::optional<MediaForwardKind> mediaForwardKind(MessageType type, qint64 now)
{
    const QString stamp = QString::number(now);
    switch (type) {
    case MessageType::image:
        return MediaForwardKind{u"image_"_s + stamp + u".jpg"_s, u"image/jpeg"_s, u"image"_s,
            u"Không thể tải dữ liệu ảnh để chuyển tiếp"_s};
    case MessageType::video:
        return MediaForwardKind{u"video_"_s + stamp + u".mp4"_s, u"video/mp4"_s, u"video"_s,
            u"Không thể tải dữ liệu video để chuyển tiếp"_s};
    case MessageType::audio:
        return MediaForwardKind{u"audio_"_s + stamp + u".m4a"_s, u"audio/m4a"_s, u"audio"_s,
            u"Không thể tải dữ liệu âm thanh để chuyển tiếp"_s};
    case MessageType::file:
        return MediaForwardKind{u"file_"_s + stamp, u"application/octet-stream"_s, u"file"_s,
            u"Không thể tải dữ liệu tệp để chuyển tiếp"_s};
    default:
        return std::nullopt;
    }
}

std::optional<int> asInt(const std::optional<qint64>& value)
{
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

QString RoomSends::forwardLabel(const QString& senderName)
{
    QString name = senderName;
    if (name.isEmpty())
        name = u"Tin nhắn"_s;
    return u"📌 [Chuyển tiếp từ "_s + name + u"]"_s;
}

QCoro::Task<QString> RoomSends::forwardMessage(QString sourceRoomId, QString targetRoomId, TimelineMessage message)
{
    const QString label = forwardLabel(message.senderName);
    QPointer<RoomSends> self(this);
    QString eventId;
    const auto kind = mediaForwardKind(message.type, 0);
    if (kind) {
        QString source = sourceRoomId;
        QString target = targetRoomId;
        QString caption = label;
        std::exception_ptr failure;
        try {
            eventId = co_await resendMedia(std::move(source), std::move(target), std::move(message), std::move(caption));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            qWarning().noquote() << u"⚠️ Error forwarding "_s + kind->word + u" with bytes: "_s
                    + server_detail::errorText(failure);
            std::rethrow_exception(failure);
        }
    } else {
        QString target = targetRoomId;
        QString text = label + u":\n"_s + message.body;
        eventId = co_await sendTextMessage(std::move(target), std::move(text));
    }
    if (self) {
        service_.emitRoomList(true);
        service_.timelines().emitTimeline(targetRoomId);
    }
    co_return eventId;
}

bool RoomSends::isResendableMedia(MessageType type)
{
    return mediaForwardKind(type, 0).has_value();
}

QCoro::Task<QString> RoomSends::resendMedia(QString sourceRoomId, QString targetRoomId, TimelineMessage message,
    QString label)
{
    if (!isResendableMedia(message.type))
        throw ForwardingError("not a media message");
    const auto kind = mediaForwardKind(message.type, service_.clock().now().toMSecsSinceEpoch());
    QString fileName = message.filename.value_or(QString());
    if (fileName.isEmpty())
        fileName = kind->defaultFileName;
    QString mimeType = message.mimetype.value_or(QString());
    if (mimeType.isEmpty())
        mimeType = kind->defaultMimeType;
    const MediaForwarding media = media_;
    const QString noBytes = kind->noBytesMessage;
    {
        std::optional<QByteArray> bytes;
        if (media.memoryMedia)
            bytes = media.memoryMedia(message.eventId);
        if ((!bytes || bytes->isEmpty()) && media.mediaBytes) {
            QString source = sourceRoomId;
            TimelineMessage copy = message;
            bytes = co_await media.mediaBytes(std::move(source), std::move(copy));
        }
        if (!bytes || bytes->isEmpty())
            throw ForwardingError(noBytes.toStdString());
        QByteArray data = *bytes;
        QString name = fileName;
        QString type = mimeType;
        QString target = targetRoomId;
        switch (message.type) {
        case MessageType::image: {
            if (!media.sendImage)
                throw ForwardingError(noBytes.toStdString());
            QString caption = label;
            co_return co_await media.sendImage(std::move(data), std::move(caption), std::move(name), std::move(type),
                std::move(target), asInt(message.mediaWidth), asInt(message.mediaHeight));
        }
        case MessageType::video: {
            if (!media.sendVideo)
                throw ForwardingError(noBytes.toStdString());
            co_return co_await media.sendVideo(std::move(data), std::move(name), std::move(type), std::move(target),
                asInt(message.mediaWidth), asInt(message.mediaHeight));
        }
        case MessageType::audio: {
            if (!media.sendAudio)
                throw ForwardingError(noBytes.toStdString());
            co_return co_await media.sendAudio(std::move(data), std::move(name), std::move(type), std::move(target));
        }
        default: {
            if (!media.sendFile)
                throw ForwardingError(noBytes.toStdString());
            co_return co_await media.sendFile(std::move(data), std::move(name), std::move(type), std::move(target));
        }
        }
    }
}

} // namespace zv
