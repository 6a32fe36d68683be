#include "platform/camera/qt_camera_capture_service.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

class QtCameraSession final : public CameraSession
{
public:
    explicit QtCameraSession(CameraCallbacks callbacks)
        : callbacks_(std::move(callbacks))
        , camera_(QMediaDevices::defaultVideoInput())
    {
        session_.setCamera(&camera_);
        session_.setImageCapture(&capture_);
        session_.setVideoSink(&sink_);
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [this](const QVideoFrame& frame) {
            if (callbacks_.frame && frame.isValid())
                callbacks_.frame(frame.toImage());
        });
        QObject::connect(&capture_, &QImageCapture::imageCaptured, &capture_, [this](int, const QImage& image) {
            if (callbacks_.captured)
                callbacks_.captured(image);
        });
        QObject::connect(&capture_, &QImageCapture::errorOccurred, &capture_,
            [this](int, QImageCapture::Error, const QString& text) {
                if (callbacks_.failed)
                    callbacks_.failed(text);
            });
        QObject::connect(&camera_, &QCamera::errorOccurred, &camera_, [this](QCamera::Error, const QString& text) {
            if (callbacks_.failed)
                callbacks_.failed(text);
        });
        camera_.start();
    }

    ~QtCameraSession() override { camera_.stop(); }

    void capture() override { capture_.capture(); }
    bool isReady() const override { return capture_.isReadyForCapture(); }

private:
    CameraCallbacks callbacks_;
    QCamera camera_;
    QImageCapture capture_;
    QVideoSink sink_;
    QMediaCaptureSession session_;
};

} // namespace

bool QtCameraCaptureService::hasCamera() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

std::unique_ptr<CameraSession> QtCameraCaptureService::open(CameraCallbacks callbacks)
{
    if (!hasCamera())
        return nullptr;
    return std::make_unique<QtCameraSession>(std::move(callbacks));
}

} // namespace zv::platform
