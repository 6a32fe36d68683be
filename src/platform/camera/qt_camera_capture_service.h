#pragma once

#include "platform/camera/camera_capture_service.h"

namespace zv::platform {

// The camera through Qt Multimedia: the system's default video input, its frames through a video sink, photos
// through QImageCapture.
class QtCameraCaptureService final : public CameraCaptureService
{
public:
    bool hasCamera() const override;
    std::unique_ptr<CameraSession> open(CameraCallbacks callbacks) override;
};

} // namespace zv::platform
