#include "host/services/registrations.h"
#include "platform/audio_player/lazy_audio_player_service.h"

namespace zv::host {

// The audio player of voice messages (Qt Multimedia on GStreamer, loaded from its plugin with the first player).
void registerAudioPlayer(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::LazyAudioPlayerService>());
}

} // namespace zv::host
