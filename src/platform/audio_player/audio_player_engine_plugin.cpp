// The entry point of libzv_engine_audio_player.so, the plugin that LazyAudioPlayerService loads on first use.
#include "platform/audio_player/qt_audio_player_service.h"
#include "platform/services/engine_plugin.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::QtAudioPlayerService();
}
