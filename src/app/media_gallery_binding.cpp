#include "app/media_gallery_binding.h"

#include "app/chat_room_bubbles_adapter.h"
#include "app/client_room_feed.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media_saver/media_saver.h"
#include "features/media_image/room_media_viewer.h"

#include <QPointer>

namespace zv {

MediaGalleryDialog::Dependencies mediaGalleryDependencies(ClientRoomFeed& feed,
    platform::state::ProviderContainer& providers)
{
    MediaGalleryDialog::Dependencies dependencies{providers};
    // The conversation rows' own test of which addresses are the homeserver's media.
    auto rows = std::make_shared<ChatRoomBubblesAdapter>(feed);
    dependencies.cellImages.homeserverMediaMxc = [rows](const QUrl& url) { return rows->homeserverMediaMxc(url); };
    dependencies.cellImages.fetch = [](QString mxc) { return MediaSaver::instance().fetchHomeserverMedia(std::move(mxc)); };
    dependencies.cellImages.cache = &LocalMediaCacheService::instance();
    dependencies.cellImages.thumbnail = [rooms = QPointer<MatrixRoomServiceImpl>(feed.roomServiceImpl())](
                                            QString roomId, TimelineMessage message, QSize size) {
        return RoomMediaSends::thumbnailBytesOf(rooms, std::move(roomId), std::move(message), size);
    };
    dependencies.openRoomMediaViewer = &RoomMediaViewer::open;
    return dependencies;
}

} // namespace zv
