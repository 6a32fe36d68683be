#include "features/settings/logic/wallpaper_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace zv::settings {

namespace {
constexpr int kMaxSide = 1920;
constexpr int kQuality = 85;
} // namespace

QByteArray boundedWallpaperImage(const QByteArray& picked)
{
    QBuffer source;
    source.setData(picked);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || (image.width() <= kMaxSide && image.height() <= kMaxSide))
        return picked;
    const QImage scaled = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray encoded;
    QBuffer target(&encoded);
    target.open(QIODevice::WriteOnly);
    if (scaled.hasAlphaChannel())
        scaled.save(&target, "PNG");
    else
        scaled.convertToFormat(QImage::Format_RGB32).save(&target, "JPEG", kQuality);
    return encoded;
}

} // namespace zv::settings
