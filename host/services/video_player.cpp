#include "host/services/registrations.h"
#include "platform/video_player/lazy_video_player_service.h"

namespace zv::host {

// The video player (Qt Multimedia, loaded from its plugin with the first video played).
void registerVideoPlayer(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::LazyVideoPlayerService>());
}

} // namespace zv::host
