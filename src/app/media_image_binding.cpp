#include "app/media_image_binding.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media_saver/media_saver.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"
#include "features/media_image/image_bubble_view.h"
#include "features/media_image/image_media_source.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class RoomServiceImageSource final : public ImageMediaSource
{
public:
    RoomServiceImageSource(QPointer<MatrixService> matrix, QPointer<MatrixRoomServiceImpl> rooms)
        : matrix_(std::move(matrix)), rooms_(std::move(rooms))
    {
    }

    bool hasRoomService() const override { return !rooms_.isNull(); }

    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message) override
    {
        return bytesOf(rooms_, std::move(roomId), std::move(message));
    }

    std::optional<QString> mxcToHttpUrl(const QString& mediaUrl) const override
    {
        if (!rooms_)
            return std::nullopt;
        try {
            return rooms_->mxcToHttpUrl(mediaUrl);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    std::optional<QString> homeserverMediaMxc(const QString& address) const override
    {
        matrix::Client* client = matrix_ ? matrix_->currentClient() : nullptr;
        if (!client)
            return std::nullopt;
        if (address.startsWith(u"mxc://"_s)) {
            const auto mxc = matrix::MxcUri::parse(address);
            if (!mxc)
                return std::nullopt;
            return mxc->toString();
        }
        const auto mxc = matrix::mxcFromMediaUrl(client->api(), QUrl(address, QUrl::StrictMode));
        if (!mxc)
            return std::nullopt;
        return mxc->toString();
    }

    QCoro::Task<std::optional<QByteArray>> fetchHomeserverMedia(QString mxc) override
    {
        return MediaSaver::instance().fetchHomeserverMedia(std::move(mxc));
    }

    QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message,
                                                             QSize size) override
    {
        return RoomMediaSends::thumbnailBytesOf(rooms_, std::move(roomId), std::move(message), size);
    }

    std::optional<TimelineMessage> cachedMessage(const QString& roomId, const QString& eventId) const override
    {
        if (!rooms_ || eventId.isEmpty())
            return std::nullopt;
        for (const TimelineMessage& message : rooms_->timelines().cachedMessages(roomId))
            if (message.eventId == eventId)
                return message;
        return std::nullopt;
    }

private:
    // A coroutine of its own, holding copies of what it uses however long the load takes.
    static QCoro::Task<std::optional<QByteArray>> bytesOf(QPointer<MatrixRoomServiceImpl> rooms, QString roomId,
                                                          TimelineMessage message)
    {
        if (!rooms)
            co_return std::nullopt;
        auto loading = rooms->media().getMediaBytes(std::move(roomId), std::move(message));
        std::optional<QByteArray> bytes = co_await std::move(loading);
        co_return bytes;
    }

    QPointer<MatrixService> matrix_;
    QPointer<MatrixRoomServiceImpl> rooms_;
};

} // namespace

MediaImageBinding::MediaImageBinding(MatrixService& matrix, MatrixRoomServiceImpl* rooms, QObject* parent)
    : QObject(parent)
{
    ImageMediaSource::install(std::make_shared<RoomServiceImageSource>(&matrix, rooms));
    BubbleMediaEmbeds::install(BubbleContent::image, std::make_shared<ImageBubbleView>());
}

MediaImageBinding::~MediaImageBinding()
{
    BubbleMediaEmbeds::install(BubbleContent::image, nullptr);
    ImageMediaSource::install(nullptr);
}

} // namespace zv
