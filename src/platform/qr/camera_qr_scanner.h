#pragma once

#include "platform/qr/qr_scanner_service.h"

#include <memory>

namespace zv::platform {

// The QR scanner over the machine's cameras (Qt Multimedia): preview frames go to the caller, and every few
// frames one is decoded on a worker thread while no other decode runs. A machine without a camera gets a
// status that says so and never a frame. Made only inside the plugin libzv_engine_qr.so; the rest of the
// program reaches it through LazyQrScannerService.
class CameraQrScannerService final : public QrScannerService
{
public:
    std::unique_ptr<QrScanner> open(QrScannerCallbacks callbacks) override;
    QStringList decode(const QImage& image) const override;
    QList<QrCodeContent> decodeCodes(const QImage& image) const override;
};

} // namespace zv::platform
