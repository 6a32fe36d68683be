#include "core/services/face/face_image_ops.h"

#include <algorithm>
#include <cmath>

namespace zv {

FaceRoiQuality evaluateFaceBrightness(const QByteArray& rgba)
{
    const qsizetype pixels = rgba.size() / 4;
    if (rgba.isEmpty())
        return FaceRoiQuality::none();
    const auto* bytes = reinterpret_cast<const uchar*>(rgba.constData());
    int largest = 0;
    int smallest = 255;
    qint64 sum = 0;
    for (qsizetype i = 0; i < pixels; ++i) {
        const uchar* pixel = bytes + 4 * i;
        const int luma = static_cast<int>(std::round(0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]));
        largest = std::max(largest, luma);
        smallest = std::min(smallest, luma);
        sum += luma;
    }
    double mean = 128;
    if (pixels > 0)
        mean = static_cast<double>(sum) / static_cast<double>(pixels);
    FaceRoiQuality quality;
    quality.tooDark = mean < 55;
    quality.tooBright = mean > 220;
    quality.backlit = mean < 75 && (largest - smallest) > 190;
    return quality;
}

FaceRoiQuality evaluateFaceBrightness(const QImage& crop)
{
    if (crop.isNull())
        return FaceRoiQuality::none();
    const QImage rgba = crop.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(rgba.width()) * rgba.height() * 4);
    for (int row = 0; row < rgba.height(); ++row)
        bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(row)), static_cast<qsizetype>(rgba.width()) * 4);
    return evaluateFaceBrightness(bytes);
}

} // namespace zv
