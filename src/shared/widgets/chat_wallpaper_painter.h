#pragma once

#include "core/theme/appearance_settings.h"

#include <QBrush>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <optional>

class QPainter;

namespace zv {

// How a chat background is drawn: the preset fills and the user's own picture with its opacity and blur.
class ChatWallpaperPainter
{
public:
    // A preset's fill for one brightness: its gradient (top-left to bottom-right), else its colour, else the
    // default colour of the brightness.
    static QBrush fillFor(const ChatWallpaperPreset& wallpaper, bool dark, const QRectF& rect);
    // A preset's own fill for one brightness: its gradient, else its colour; none when it has neither.
    static std::optional<QBrush> presetFill(const ChatWallpaperPreset& wallpaper, bool dark, const QRectF& rect);

    // The opacity the preview draws a custom picture at: the stored one within 0.05 and 1.0.
    static double previewOpacity(double stored);

    // The preview's background layers at `size` logical pixels: for a custom picture, the base fill, the
    // picture scaled to cover (or, when there is none to draw, the current preset fill) at the preview
    // opacity, and a blur of the whole layer when the stored blur is above 0; otherwise the current preset fill.
    static QImage renderBackground(const QSize& size, qreal devicePixelRatio, const AppearanceSettings& settings,
                                   bool dark, const QImage& customPicture);

    // `picture` scaled to cover `target` (cropped at the centre).
    static void drawCover(QPainter& painter, const QRectF& target, const QImage& picture);

    // A Gaussian blur of the image with `sigma` in the image's own pixels (three box blurs).
    static QImage blurred(const QImage& image, double sigma);
};

} // namespace zv
