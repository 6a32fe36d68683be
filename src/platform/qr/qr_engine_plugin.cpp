// The entry point of libzv_engine_qr.so, the plugin that LazyQrScannerService loads on first use.
#include "platform/qr/camera_qr_scanner.h"
#include "platform/services/engine_plugin.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::CameraQrScannerService();
}
