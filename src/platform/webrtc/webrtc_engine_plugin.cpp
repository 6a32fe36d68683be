// The entry point of libzv_engine_webrtc.so, the plugin that LazyWebRtcEngine loads on first use.
#include "platform/services/engine_plugin.h"
#include "platform/webrtc/gst_webrtc_engine.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::webrtc::GstWebRtcEngine();
}
