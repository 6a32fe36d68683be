#include "app/room_media_viewer_binding.h"

#include "core/matrix/rooms/room_media_sends.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/files/media_file_actions.h"
#include "features/chat_media/media_ai_flow.h"
#include "features/chat_media/room_media_repository.h"
#include "features/media_image/room_media_viewer.h"
#include "features/room_media_viewer/room_media_list.h"
#include "features/room_media_viewer/room_media_viewer_screen.h"
#include "platform/matrix/model/room.h"

namespace zv {

RoomMediaViewerAdapter::RoomMediaViewerAdapter(MatrixRoomServiceImpl* rooms, std::shared_ptr<VideoViewServices> videos)
    : rooms_(rooms)
    , videos_(std::move(videos))
{
}

std::unique_ptr<RoomMediaList> RoomMediaViewerAdapter::openMediaList(const QString& roomId)
{
    return std::make_unique<RepositoryRoomMediaList>(std::make_unique<RoomMediaRepository>(roomId, rooms_.data()));
}

std::optional<QByteArray> RoomMediaViewerAdapter::memoryMedia(const QString& eventId) const
{
    return LocalMediaCacheService::instance().getMemoryMedia(eventId);
}

bool RoomMediaViewerAdapter::isRoomEncrypted(const QString& roomId) const
{
    if (!rooms_)
        return true;
    const std::shared_ptr<matrix::Room> room = rooms_->getRoomById(roomId);
    return !room || room->isEncrypted();
}

QCoro::Task<bool> RoomMediaViewerAdapter::openFile(QString path)
{
    auto opening = MediaFileActions::openFile(std::move(path));
    const bool opened = co_await std::move(opening);
    co_return opened;
}

QCoro::Task<void> RoomMediaViewerAdapter::askAi(QWidget* context, QString eventId, QString fileName, bool encrypted,
                                                QString roomId, QString mimeType)
{
    auto flow = MediaAiFlow::startFlow(context, std::move(eventId), std::move(fileName), encrypted, std::move(roomId),
                                       std::move(mimeType));
    co_await std::move(flow);
}

bool RoomMediaViewerAdapter::roomServiceExists() const
{
    return videos_->roomServiceExists();
}

QCoro::Task<std::optional<QByteArray>> RoomMediaViewerAdapter::getMediaBytes(QString roomId, TimelineMessage message)
{
    return videos_->getMediaBytes(std::move(roomId), std::move(message));
}

QCoro::Task<std::optional<QByteArray>> RoomMediaViewerAdapter::getThumbnailBytes(QString roomId,
                                                                                 TimelineMessage message, QSize size)
{
    return RoomMediaSends::thumbnailBytesOf(rooms_, std::move(roomId), std::move(message), size);
}

QCoro::Task<std::optional<QByteArray>> RoomMediaViewerAdapter::fetchHomeserverMedia(QString mediaUrl)
{
    return videos_->fetchHomeserverMedia(std::move(mediaUrl));
}

bool RoomMediaViewerAdapter::isHomeserverMedia(const QString& mediaUrl) const
{
    return videos_->isHomeserverMedia(mediaUrl);
}

void RoomMediaViewerAdapter::downloadAndSave(const QString& eventId, const QString& fileName,
                                             const std::optional<QString>& mediaUrl, const QString& roomId,
                                             SnackBarHost* messenger, const QString& mimeType)
{
    videos_->downloadAndSave(eventId, fileName, mediaUrl, roomId, messenger, mimeType);
}

QCoro::Task<MediaDownloadResult> RoomMediaViewerAdapter::prepareDecryptedFileForShare(QString eventId, QString fileName,
                                                                                      QString roomId, QString mimeType)
{
    return videos_->prepareDecryptedFileForShare(std::move(eventId), std::move(fileName), std::move(roomId),
                                                 std::move(mimeType));
}

QCoro::Task<bool> RoomMediaViewerAdapter::shareDecryptedFile(QString fileName, QString mimeType, QString path)
{
    return videos_->shareDecryptedFile(std::move(fileName), std::move(mimeType), std::move(path));
}

QCoro::Task<bool> RoomMediaViewerAdapter::shareDecryptedBytes(QByteArray bytes, QString fileName, QString mimeType)
{
    return videos_->shareDecryptedBytes(std::move(bytes), std::move(fileName), std::move(mimeType));
}

bool RoomMediaViewerAdapter::openRoomMediaViewer(QWidget* context, const QString& eventId, const QString& roomId)
{
    RoomMediaViewer::open(context, eventId, roomId);
    return true;
}

platform::VideoPlayerService* RoomMediaViewerAdapter::videoPlayers()
{
    return videos_->videoPlayers();
}

namespace {

// The binding whose opener is installed now: a shell made later replaces an earlier one's.
RoomMediaViewerBinding*& installedBinding()
{
    static RoomMediaViewerBinding* binding = nullptr;
    return binding;
}

} // namespace

RoomMediaViewerBinding::RoomMediaViewerBinding(std::shared_ptr<RoomMediaViewerServices> services, QObject* parent)
    : QObject(parent)
{
    RoomMediaViewer::setOpener([services](QWidget* context, const QString& eventId, const QString& roomId) {
        RoomMediaViewerScreen::open(context, eventId, roomId, services);
    });
    installedBinding() = this;
}

RoomMediaViewerBinding::~RoomMediaViewerBinding()
{
    // Another shell's binding may have taken the place since.
    if (installedBinding() != this)
        return;
    installedBinding() = nullptr;
    RoomMediaViewer::setOpener({});
}

} // namespace zv
