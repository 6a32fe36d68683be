#include "platform/qr/camera_qr_scanner.h"

#include "platform/qr/qr_decoder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

// Frames closer together than this are shown but not decoded.
constexpr qint64 kDecodeSpacingMs = 150;

class CameraQrScanner final : public QObject, public QrScanner
{
public:
    explicit CameraQrScanner(QrScannerCallbacks callbacks) : callbacks_(std::move(callbacks))
    {
        session_.setVideoSink(&sink_);
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, this, &CameraQrScanner::onFrame);
        QObject::connect(&decoding_, &QFutureWatcher<QList<QrCodeContent>>::finished, this, [this] {
            const QList<QrCodeContent> codes = decoding_.result();
            if (codes.isEmpty() || !status_.running)
                return;
            if (callbacks_.detected) {
                QStringList texts;
                for (const QrCodeContent& code : codes)
                    texts.append(code.text);
                callbacks_.detected(texts);
            }
            if (callbacks_.detectedCodes)
                callbacks_.detectedCodes(codes);
        });
    }

    ~CameraQrScanner() override
    {
        if (camera_)
            camera_->stop();
        session_.setCamera(nullptr);
        decoding_.waitForFinished();
    }

    void start() override
    {
        if (!camera_ && !openCamera(status_.facing))
            return;
        camera_->start();
    }

    void stop() override
    {
        if (camera_)
            camera_->stop();
    }

    void toggleTorch() override
    {
        if (!camera_ || !camera_->isTorchModeSupported(QCamera::TorchOn))
            return;
        camera_->setTorchMode(camera_->torchMode() == QCamera::TorchOn ? QCamera::TorchOff : QCamera::TorchOn);
        report();
    }

    void switchCamera() override
    {
        const QrCameraFacing other =
            status_.facing == QrCameraFacing::back ? QrCameraFacing::front : QrCameraFacing::back;
        if (!deviceFacing(other))
            return;
        const bool wasRunning = status_.running;
        session_.setCamera(nullptr);
        camera_.reset();
        openCamera(other);
        if (wasRunning && camera_)
            camera_->start();
    }

    QrScannerStatus status() const override { return status_; }

private:
    static std::optional<QCameraDevice> deviceFacing(QrCameraFacing facing)
    {
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        const auto wanted = facing == QrCameraFacing::front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
        for (const QCameraDevice& device : devices)
            if (device.position() == wanted)
                return device;
        // Desktop cameras rarely say where they face: the first one stands for the back one.
        if (facing == QrCameraFacing::back && !devices.isEmpty())
            return devices.first();
        return std::nullopt;
    }

    bool openCamera(QrCameraFacing facing)
    {
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        status_.initialized = true;
        status_.cameraCount = static_cast<int>(devices.size());
        const std::optional<QCameraDevice> device = deviceFacing(facing);
        if (!device) {
            status_.hasCamera = false;
            status_.running = false;
            status_.torch = QrTorchState::unavailable;
            status_.error = u"no camera"_s;
            report();
            return false;
        }
        status_.hasCamera = true;
        status_.facing = facing;
        status_.error.clear();
        camera_ = std::make_unique<QCamera>(*device);
        session_.setCamera(camera_.get());
        QObject::connect(camera_.get(), &QCamera::activeChanged, this, [this](bool active) {
            status_.running = active;
            report();
        });
        QObject::connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
            status_.error = text;
            report();
        });
        report();
        return true;
    }

    void report()
    {
        if (camera_) {
            if (!camera_->isTorchModeSupported(QCamera::TorchOn))
                status_.torch = QrTorchState::unavailable;
            else if (camera_->torchMode() == QCamera::TorchOn)
                status_.torch = QrTorchState::on;
            else if (camera_->torchMode() == QCamera::TorchAuto)
                status_.torch = QrTorchState::automatic;
            else
                status_.torch = QrTorchState::off;
        }
        if (callbacks_.status)
            callbacks_.status(status_);
    }

    void onFrame(const QVideoFrame& frame)
    {
        if (!frame.isValid())
            return;
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        if (callbacks_.frame)
            callbacks_.frame(image);
        if (decoding_.isRunning() || (sinceDecode_.isValid() && sinceDecode_.elapsed() < kDecodeSpacingMs))
            return;
        sinceDecode_.restart();
        decoding_.setFuture(QtConcurrent::run(&decodeQrCodeContents, image.copy()));
    }

    QrScannerCallbacks callbacks_;
    QrScannerStatus status_;
    QMediaCaptureSession session_;
    QVideoSink sink_;
    std::unique_ptr<QCamera> camera_;
    QFutureWatcher<QList<QrCodeContent>> decoding_;
    QElapsedTimer sinceDecode_;
};

} // namespace

std::unique_ptr<QrScanner> CameraQrScannerService::open(QrScannerCallbacks callbacks)
{
    return std::make_unique<CameraQrScanner>(std::move(callbacks));
}

QStringList CameraQrScannerService::decode(const QImage& image) const
{
    return decodeQrCodes(image);
}

QList<QrCodeContent> CameraQrScannerService::decodeCodes(const QImage& image) const
{
    return decodeQrCodeContents(image);
}

} // namespace zv::platform
