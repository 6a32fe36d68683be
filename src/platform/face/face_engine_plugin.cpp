// The entry point of libzv_engine_face.so, the plugin that LazyFaceRuntimeService loads on first use.
#include "platform/face/dlib_face_runtime.h"
#include "platform/services/engine_plugin.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::DlibFaceRuntimeService();
}
