#pragma once

#include <QByteArray>

namespace zv::settings {

// The picture as the chat background stores it: a picture larger than 1920 × 1920 is scaled down to fit
// and encoded again (JPEG at quality 85, or PNG when it has transparency), turned upright by its EXIF
// orientation; anything smaller, or bytes that are no picture, stay as picked.
QByteArray boundedWallpaperImage(const QByteArray& picked);

} // namespace zv::settings
