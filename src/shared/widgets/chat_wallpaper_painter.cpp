#include "shared/widgets/chat_wallpaper_painter.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zv {

namespace {

// Box sizes whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxesForGauss(double sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double idealCount = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int count = static_cast<int>(std::lround(idealCount));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < count ? lower : upper;
    return sizes;
}

// One box pass along rows (horizontal) or columns, clamping at the edges.
void boxPass(const QImage& source, QImage& target, int radius, bool horizontal)
{
    const int width = source.width();
    const int height = source.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const double scale = 1.0 / (2 * radius + 1);
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = horizontal ? reinterpret_cast<const QRgb*>(source.constScanLine(l))[i]
                                                      : reinterpret_cast<const QRgb*>(source.constScanLine(i))[l];
        auto at = [&](int i) { return line[static_cast<size_t>(std::clamp(i, 0, length - 1))]; };
        double a = 0, r = 0, g = 0, b = 0;
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = at(i);
            a += qAlpha(p);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            const QRgb out = qRgba(static_cast<int>(r * scale + 0.5), static_cast<int>(g * scale + 0.5),
                                   static_cast<int>(b * scale + 0.5), static_cast<int>(a * scale + 0.5));
            if (horizontal)
                reinterpret_cast<QRgb*>(target.scanLine(l))[i] = out;
            else
                reinterpret_cast<QRgb*>(target.scanLine(i))[l] = out;
            const QRgb leaving = at(i - radius);
            const QRgb entering = at(i + radius + 1);
            a += qAlpha(entering) - qAlpha(leaving);
            r += qRed(entering) - qRed(leaving);
            g += qGreen(entering) - qGreen(leaving);
            b += qBlue(entering) - qBlue(leaving);
        }
    }
}

} // namespace

QBrush ChatWallpaperPainter::fillFor(const ChatWallpaperPreset& wallpaper, bool dark, const QRectF& rect)
{
    return presetFill(wallpaper, dark, rect).value_or(QBrush(QColor::fromRgba(dark ? 0xFF0F172A : 0xFFEBF1F7)));
}

std::optional<QBrush> ChatWallpaperPainter::presetFill(const ChatWallpaperPreset& wallpaper, bool dark,
                                                       const QRectF& rect)
{
    const std::optional<QList<QColor>>& gradient = dark ? wallpaper.darkGradient : wallpaper.lightGradient;
    if (gradient && !gradient->isEmpty()) {
        QLinearGradient linear(rect.topLeft(), rect.bottomRight());
        linear.setSpread(QGradient::PadSpread);
        const qsizetype last = gradient->size() - 1;
        for (qsizetype i = 0; i <= last; ++i)
            linear.setColorAt(last == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(last), gradient->at(i));
        return QBrush(linear);
    }
    const std::optional<QColor>& solid = dark ? wallpaper.darkColor : wallpaper.lightColor;
    if (solid)
        return QBrush(*solid);
    return std::nullopt;
}

double ChatWallpaperPainter::previewOpacity(double stored)
{
    return std::clamp(stored, 0.05, 1.0);
}

void ChatWallpaperPainter::drawCover(QPainter& painter, const QRectF& target, const QImage& picture)
{
    if (picture.isNull() || target.isEmpty())
        return;
    const double scale = std::max(target.width() / picture.width(), target.height() / picture.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source((picture.width() - shown.width()) / 2.0, (picture.height() - shown.height()) / 2.0,
                        shown.width(), shown.height());
    painter.drawImage(target, picture, source);
}

QImage ChatWallpaperPainter::renderBackground(const QSize& size, qreal devicePixelRatio,
                                              const AppearanceSettings& settings, bool dark,
                                              const QImage& customPicture)
{
    QImage layer(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio);
    layer.fill(Qt::transparent);
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!settings.hasCustomWallpaper()) {
        painter.fillRect(rect, fillFor(settings.currentWallpaper(), dark, rect));
        return layer;
    }
    painter.fillRect(rect, QColor::fromRgba(dark ? 0xFF0F172A : 0xFFEBF1F7));
    painter.setOpacity(previewOpacity(settings.customWallpaperOpacity));
    if (!customPicture.isNull())
        drawCover(painter, rect, customPicture);
    else
        painter.fillRect(rect, fillFor(settings.currentWallpaper(), dark, rect));
    painter.end();
    if (settings.customWallpaperBlur > 0)
        return blurred(layer, settings.customWallpaperBlur * devicePixelRatio);
    return layer;
}

QImage ChatWallpaperPainter::blurred(const QImage& image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return image;
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    b.setDevicePixelRatio(a.devicePixelRatio());
    for (const int box : boxesForGauss(sigma)) {
        const int radius = std::max(0, (box - 1) / 2);
        boxPass(a, b, radius, true);
        boxPass(b, a, radius, false);
    }
    return a;
}

} // namespace zv
