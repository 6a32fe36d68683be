#include "app/media_gallery_binding.h"

#include "app/client_room_feed.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media_saver/media_saver.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"

namespace zv {

MediaGalleryDialog::Dependencies mediaGalleryDependencies(ClientRoomFeed& feed,
    platform::state::ProviderContainer& providers)
{
    MediaGalleryDialog::Dependencies dependencies{providers};
    MatrixService* matrix = &feed.matrix();
    dependencies.cellImages.homeserverMediaMxc = [matrix](const QUrl& url) -> std::optional<QString> {
        matrix::Client* client = matrix->currentClient();
        if (!client)
            return std::nullopt;
        const auto mxc = matrix::mxcFromMediaUrl(client->api(), url);
        if (!mxc)
            return std::nullopt;
        return mxc->toString();
    };
    dependencies.cellImages.fetch = [](QString mxc) { return MediaSaver::instance().fetchHomeserverMedia(std::move(mxc)); };
    dependencies.cellImages.cache = &LocalMediaCacheService::instance();
    return dependencies;
}

} // namespace zv
