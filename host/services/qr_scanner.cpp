#include "host/services/registrations.h"
#include "platform/qr/lazy_qr_scanner_service.h"

namespace zv::host {

// The camera QR scanner (Qt Multimedia and ZXing-cpp, loaded from their plugin on the first scan or decode).
void registerQrScanner(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::LazyQrScannerService>());
}

} // namespace zv::host
