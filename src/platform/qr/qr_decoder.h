#pragma once

#include <QImage>
#include <QStringList>

namespace zv::platform {

// The texts of every QR code in the image, in the order found; empty when there is none or the image is
// null. Safe on any thread.
QStringList decodeQrCodes(const QImage& image);

} // namespace zv::platform
