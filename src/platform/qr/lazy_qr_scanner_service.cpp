#include "platform/qr/lazy_qr_scanner_service.h"

namespace zv::platform {

LazyQrScannerService::LazyQrScannerService(QString pluginFile)
    : plugin_(std::move(pluginFile), QrScannerService::kInterfaceId)
{
}

bool LazyQrScannerService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyQrScannerService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

std::unique_ptr<QrScanner> LazyQrScannerService::open(QrScannerCallbacks callbacks)
{
    QrScannerService* loaded = load();
    if (!loaded)
        return nullptr;
    return loaded->open(std::move(callbacks));
}

QStringList LazyQrScannerService::decode(const QImage& image) const
{
    const QrScannerService* loaded = load();
    if (!loaded)
        return {};
    return loaded->decode(image);
}

QList<QrCodeContent> LazyQrScannerService::decodeCodes(const QImage& image) const
{
    const QrScannerService* loaded = load();
    if (!loaded)
        return {};
    return loaded->decodeCodes(image);
}

const QrScannerService* LazyQrScannerService::engine() const
{
    return plugin_.isLoaded() ? load() : nullptr;
}

QrScannerService* LazyQrScannerService::load() const
{
    return static_cast<QrScannerService*>(plugin_.service());
}

} // namespace zv::platform
