#pragma once

#include "platform/services/platform_service.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zv::platform {

enum class QrTorchState { automatic, off, on, unavailable };
enum class QrCameraFacing { back, front };

// Where a camera scanner stands.
struct QrScannerStatus {
    // The scanner has looked for its camera (found or not).
    bool initialized = false;
    bool running = false;
    // False when the machine has no camera: nothing will ever be scanned.
    bool hasCamera = false;
    int cameraCount = 0;
    QrTorchState torch = QrTorchState::unavailable;
    QrCameraFacing facing = QrCameraFacing::back;
    // The camera's last error, empty when none.
    QString error;
};

// One code as the decoder read it: its content exactly as encoded (a code in byte mode may hold any binary
// data, which no text form keeps) and its text.
struct QrCodeContent {
    QByteArray bytes;
    QString text;
};

// What a scanner reports, on the thread that opened it.
struct QrScannerCallbacks {
    // Every preview frame, upright.
    std::function<void(const QImage&)> frame;
    // The texts of the codes found in one frame, never empty.
    std::function<void(const QStringList&)> detected;
    // The same codes with their raw bytes, in the same order.
    std::function<void(const QList<QrCodeContent>&)> detectedCodes;
    std::function<void(const QrScannerStatus&)> status;
};

// One camera scanner, from open() to its destruction (which stops the camera).
class QrScanner
{
public:
    virtual ~QrScanner() = default;

    // Starts the camera (the back one first); without a camera the status says so at once.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Between on and off where the camera has a torch.
    virtual void toggleTorch() = 0;
    // Between the front and the back camera where both exist.
    virtual void switchCamera() = 0;
    virtual QrScannerStatus status() const = 0;
};

// The camera QR scanner of the platform: opens scanners over the machine's cameras and decodes still images.
// Main thread only.
class QrScannerService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.qr_scanner/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // A new scanner; null when the scanner's engine cannot be loaded (unavailableReason() then says why).
    virtual std::unique_ptr<QrScanner> open(QrScannerCallbacks callbacks) = 0;
    // The texts of every QR code in the image (UTF-8 decoded), in the order found; empty when none (or when
    // the engine cannot be loaded).
    virtual QStringList decode(const QImage& image) const = 0;
    // Every QR code in the image with its raw bytes, in the order found; empty as decode() is.
    virtual QList<QrCodeContent> decodeCodes(const QImage& image) const = 0;
};

} // namespace zv::platform
