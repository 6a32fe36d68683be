#include "host/services/registrations.h"
#include "platform/camera/lazy_camera_capture_service.h"

namespace zv::host {

// The camera of "Chụp ảnh" (Qt Multimedia, loaded from its plugin when a photo is first taken).
void registerCameraCapture(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::LazyCameraCaptureService>());
}

} // namespace zv::host
