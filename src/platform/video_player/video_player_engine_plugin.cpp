// The entry point of libzv_engine_video_player.so, the plugin that LazyVideoPlayerService loads on first use.
#include "platform/services/engine_plugin.h"
#include "platform/video_player/qt_video_player_service.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::QtVideoPlayerService();
}
