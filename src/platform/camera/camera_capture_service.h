#pragma once

#include "platform/services/platform_service.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace zv::platform {

// What a camera session reports, on the thread that opened it.
struct CameraCallbacks
{
    // Every viewfinder frame, upright.
    std::function<void(const QImage&)> frame;
    // The photo of a capture() call.
    std::function<void(const QImage&)> captured;
    // The camera failed (it is gone, busy or refused); no more frames come.
    std::function<void(const QString&)> failed;
};

// One open camera, from open() to its destruction (which stops the camera).
class CameraSession
{
public:
    virtual ~CameraSession() = default;
    // Takes one photo; it arrives through `captured`.
    virtual void capture() = 0;
    virtual bool isReady() const = 0;
};

// The device's camera for taking one photo. Main thread only.
class CameraCaptureService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.camera_capture/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // Whether the machine has a camera to open.
    virtual bool hasCamera() const = 0;
    // Null when no camera can be opened.
    virtual std::unique_ptr<CameraSession> open(CameraCallbacks callbacks) = 0;
};

} // namespace zv::platform
