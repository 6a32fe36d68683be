#pragma once

#include "platform/qr/qr_scanner_service.h"
#include "platform/services/engine_plugin.h"

namespace zv::platform {

// The QR scanner service the host registers. The camera scanner and the decoder (Qt Multimedia and
// ZXing-cpp, CameraQrScannerService) live in the plugin libzv_engine_qr.so, which this proxy loads on the
// first open() or decode(), so that a session that never scans maps neither Qt Multimedia, GStreamer nor
// ZXing.
class LazyQrScannerService final : public QrScannerService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_qr.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyQrScannerService(QString pluginFile = QString::fromLatin1(kPluginFile));

    // Unavailable once the plugin is known to be missing or failed to load.
    bool isAvailable() const override;
    QString unavailableReason() const override;

    // Null when the engine cannot be loaded; unavailableReason() then says why.
    std::unique_ptr<QrScanner> open(QrScannerCallbacks callbacks) override;
    // Empty as well when the engine cannot be loaded.
    QStringList decode(const QImage& image) const override;
    QList<QrCodeContent> decodeCodes(const QImage& image) const override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }
    // The engine's own service once loaded, else null; the same object for the rest of the process.
    const QrScannerService* engine() const;

private:
    QrScannerService* load() const;

    mutable EnginePlugin plugin_;
};

} // namespace zv::platform
