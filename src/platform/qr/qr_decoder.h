#pragma once

#include "platform/qr/qr_scanner_service.h"

#include <QImage>
#include <QStringList>

namespace zv::platform {

// The texts of every QR code in the image, in the order found; empty when there is none or the image is
// null. Safe on any thread.
QStringList decodeQrCodes(const QImage& image);
// The same codes with their raw bytes.
QList<QrCodeContent> decodeQrCodeContents(const QImage& image);

} // namespace zv::platform
