#include "platform/camera/lazy_camera_capture_service.h"

namespace zv::platform {

LazyCameraCaptureService::LazyCameraCaptureService(QString pluginFile)
    : plugin_(std::move(pluginFile), CameraCaptureService::kInterfaceId)
{
}

bool LazyCameraCaptureService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyCameraCaptureService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

bool LazyCameraCaptureService::hasCamera() const
{
    const CameraCaptureService* engine = load();
    return engine && engine->hasCamera();
}

std::unique_ptr<CameraSession> LazyCameraCaptureService::open(CameraCallbacks callbacks)
{
    CameraCaptureService* engine = load();
    if (!engine)
        return nullptr;
    return engine->open(std::move(callbacks));
}

CameraCaptureService* LazyCameraCaptureService::load() const
{
    return static_cast<CameraCaptureService*>(plugin_.service());
}

} // namespace zv::platform
