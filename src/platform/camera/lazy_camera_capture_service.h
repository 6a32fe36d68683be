#pragma once

#include "platform/camera/camera_capture_service.h"
#include "platform/services/engine_plugin.h"

namespace zv::platform {

// The camera service the host registers. The camera (Qt Multimedia's QCamera and QImageCapture,
// QtCameraCaptureService) lives in the plugin libzv_engine_camera.so, which this proxy loads on the first
// hasCamera() or open(), so that a session that never takes a photo maps neither Qt Multimedia nor GStreamer.
class LazyCameraCaptureService final : public CameraCaptureService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_camera.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyCameraCaptureService(QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;
    // False as well when the engine cannot be loaded.
    bool hasCamera() const override;
    std::unique_ptr<CameraSession> open(CameraCallbacks callbacks) override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    CameraCaptureService* load() const;

    mutable EnginePlugin plugin_;
};

} // namespace zv::platform
