// The entry point of libzv_engine_audio_recorder.so, the plugin that LazyAudioRecorderService loads on first use.
#include "platform/audio_recorder/gst_audio_recorder_service.h"
#include "platform/services/engine_plugin.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    QString source;
    if (!arguments.isEmpty())
        source = arguments.first();
    return new zv::platform::GstAudioRecorderService(source);
}
