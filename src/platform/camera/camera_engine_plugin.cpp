// The entry point of libzv_engine_camera.so, the plugin that LazyCameraCaptureService loads on first use.
#include "platform/camera/qt_camera_capture_service.h"
#include "platform/services/engine_plugin.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::QtCameraCaptureService();
}
