#include "app/video_view_adapter.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media/files/media_file_actions.h"
#include "core/media_saver/media_saver.h"
#include "features/chat_room/bubbles/bubble_media_embed.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/media_image/room_media_viewer.h"
#include "features/video_view/video_bubble_views.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/video_player/video_player_service.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The video view inside conversation rows: a hit's payload is "video:<control>:<seek value>".
class VideoBubbleEmbed final : public BubbleMediaEmbed
{
public:
    explicit VideoBubbleEmbed(VideoBubbleViews& views) : views_(views)
    {
        connect(&views_, &VideoBubbleViews::changed, this, &BubbleMediaEmbed::changed);
        connect(&views_, &VideoBubbleViews::resized, this, &BubbleMediaEmbed::resized);
    }

    QSizeF sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const override
    {
        return views_.sizeFor(roomId, message, available);
    }
    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               const AppThemeData& theme) const override
    {
        views_.paint(painter, box, roomId, message, theme);
    }
    std::optional<BubbleHit> hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                     const QPointF& point) const override
    {
        const VideoHit hit = views_.hitTest(roomId, message, box, point);
        if (hit.control == VideoControl::none)
            return std::nullopt;
        return BubbleHit{BubbleAction::media,
                         u"video:%1:%2"_s.arg(int(hit.control)).arg(hit.seekValue, 0, 'f', 6),
                         hit.region.toAlignedRect(), hit.toolTip};
    }
    void activate(QWidget* context, const QString& roomId, const TimelineMessage& message, const BubbleHit& hit) override
    {
        const QStringList parts = hit.payload.split(u':');
        if (parts.size() != 3 || parts[0] != u"video")
            return;
        VideoHit video;
        video.control = VideoControl(parts[1].toInt());
        video.seekValue = parts[2].toDouble();
        video.region = hit.region;
        views_.activate(context, roomId, message, video);
    }
    quint64 revision(const QString& roomId, const TimelineMessage& message) const override
    {
        return views_.revision(roomId, message);
    }
    void releaseRoom(const QString& roomId) override { views_.releaseRoom(roomId); }

private:
    VideoBubbleViews& views_;
};

} // namespace

VideoViewAdapter::VideoViewAdapter(MatrixService& matrix, MatrixRoomServiceImpl* rooms,
                                   std::function<platform::VideoPlayerService*()> players)
    : matrix_(&matrix), rooms_(rooms), hasRooms_(rooms != nullptr), players_(std::move(players))
{
    if (!players_)
        players_ = [] {
            return platform::registry().service<platform::VideoPlayerService>(platform::names::videoPlayer).get();
        };
}

bool VideoViewAdapter::roomServiceExists() const
{
    return hasRooms_ && rooms_;
}

QCoro::Task<std::optional<QByteArray>> VideoViewAdapter::getMediaBytes(QString roomId, TimelineMessage message)
{
    QPointer<MatrixRoomServiceImpl> rooms = rooms_;
    if (!rooms)
        co_return std::nullopt;
    auto loading = rooms->media().getMediaBytes(std::move(roomId), std::move(message));
    std::optional<QByteArray> bytes = co_await std::move(loading);
    co_return bytes;
}

std::optional<QString> VideoViewAdapter::homeserverMxc(const QString& mediaUrl) const
{
    if (!matrix_)
        return std::nullopt;
    matrix::Client* client = matrix_->currentClient();
    if (!client)
        return std::nullopt;
    const QString trimmed = mediaUrl.trimmed();
    if (trimmed.startsWith(u"mxc://"))
        return trimmed;
    const auto mxc = matrix::mxcFromMediaUrl(client->api(), QUrl(trimmed, QUrl::StrictMode));
    if (!mxc)
        return std::nullopt;
    return mxc->toString();
}

bool VideoViewAdapter::isHomeserverMedia(const QString& mediaUrl) const
{
    return homeserverMxc(mediaUrl).has_value();
}

QCoro::Task<std::optional<QByteArray>> VideoViewAdapter::fetchHomeserverMedia(QString mediaUrl)
{
    const std::optional<QString> mxc = homeserverMxc(mediaUrl);
    if (!mxc)
        co_return std::nullopt;
    auto fetching = MediaSaver::instance().fetchHomeserverMedia(*mxc);
    std::optional<QByteArray> bytes = co_await std::move(fetching);
    co_return bytes;
}

void VideoViewAdapter::downloadAndSave(const QString& eventId, const QString& fileName,
                                       const std::optional<QString>& mediaUrl, const QString& roomId,
                                       SnackBarHost* messenger, const QString& mimeType)
{
    // The saver reads mxc addresses only: the homeserver's own download address goes as its mxc URI, any other
    // address as none.
    std::optional<QString> address;
    if (mediaUrl)
        address = homeserverMxc(*mediaUrl);
    runQuietly(MediaSaver::instance().downloadAndSave(eventId, fileName, address, roomId, messenger, mimeType));
}

QCoro::Task<MediaDownloadResult> VideoViewAdapter::prepareDecryptedFileForShare(QString eventId, QString fileName,
                                                                                QString roomId, QString mimeType)
{
    auto preparing = MediaSaver::instance().prepareDecryptedFileForShare(std::move(eventId), std::move(fileName),
                                                                         std::move(roomId), std::nullopt, std::move(mimeType));
    MediaDownloadResult result = co_await std::move(preparing);
    co_return result;
}

QCoro::Task<bool> VideoViewAdapter::shareDecryptedFile(QString fileName, QString mimeType, QString path)
{
    auto sharing = MediaFileActions::shareDecryptedFile(std::move(fileName), std::move(mimeType), std::move(path));
    bool shared = co_await std::move(sharing);
    co_return shared;
}

QCoro::Task<bool> VideoViewAdapter::shareDecryptedBytes(QByteArray bytes, QString fileName, QString mimeType)
{
    auto sharing = MediaFileActions::shareDecryptedBytes(std::move(bytes), std::move(fileName), std::move(mimeType));
    bool shared = co_await std::move(sharing);
    co_return shared;
}

bool VideoViewAdapter::openRoomMediaViewer(QWidget* context, const QString& eventId, const QString& roomId)
{
    // The room's media viewer (its stand-in opens a video's full-window page, sharing the bubble's player).
    RoomMediaViewer::open(context, eventId, roomId);
    return true;
}

platform::VideoPlayerService* VideoViewAdapter::videoPlayers()
{
    platform::VideoPlayerService* players = players_();
    if (!players || !players->isAvailable())
        return nullptr;
    return players;
}

ChatRoomVideoEmbedding::ChatRoomVideoEmbedding(MatrixService& matrix, std::shared_ptr<VideoViewServices> services,
                                               QObject* parent)
    : QObject(parent)
{
    views_ = new VideoBubbleViews(std::move(services), this);
    auto embed = std::make_shared<VideoBubbleEmbed>(*views_);
    embed_ = embed.get();
    BubbleMediaEmbeds::install(BubbleContent::video, std::move(embed));
    // The room's media viewer shows videos on the full-window page, with the bubble's player when it has one.
    QPointer<VideoBubbleViews> views = views_;
    RoomMediaViewer::setVideoOpener([views](QWidget* context, const QString& eventId, const QString& roomId,
                                            const std::optional<TimelineMessage>& message) {
        return views && views->openInViewer(context, roomId, eventId, message);
    });
    // Players of one account never outlive its session.
    const qint64 generation = matrix.sessionGeneration();
    auto lastGeneration = std::make_shared<qint64>(generation);
    QPointer<MatrixService> watched(&matrix);
    connect(&matrix, &MatrixService::stateChanged, this, [this, watched, lastGeneration] {
        if (!watched || watched->sessionGeneration() == *lastGeneration)
            return;
        *lastGeneration = watched->sessionGeneration();
        views_->releaseAll();
    });
}

ChatRoomVideoEmbedding::~ChatRoomVideoEmbedding()
{
    // Another shell's embedding may have taken the place since.
    if (BubbleMediaEmbeds::of(BubbleContent::video) == embed_) {
        BubbleMediaEmbeds::install(BubbleContent::video, nullptr);
        RoomMediaViewer::setVideoOpener({});
    }
}

} // namespace zv
