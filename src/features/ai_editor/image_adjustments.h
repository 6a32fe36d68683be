#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <cstddef>
#include <optional>

namespace zv {

// The colour presets, in the order the filter strip shows them.
enum class ImageFilterPreset { none, mono, sepia, warm, cool, vivid, fade };
inline constexpr std::array kImageFilterPresets{ImageFilterPreset::none, ImageFilterPreset::mono,
    ImageFilterPreset::sepia, ImageFilterPreset::warm, ImageFilterPreset::cool, ImageFilterPreset::vivid,
    ImageFilterPreset::fade};
// "ImageFilterPreset." + the value's name.
QString toString(ImageFilterPreset preset);

// A 4 x 5 colour matrix, row by row (red, green, blue, alpha out); the fifth column is an offset on the 0-255 scale.
using ColorMatrix = std::array<double, 20>;
ColorMatrix identityColorMatrix();
// b applied first, then a.
ColorMatrix multiplyColorMatrices(const ColorMatrix& a, const ColorMatrix& b);
ColorMatrix saturationColorMatrix(double s);
ColorMatrix presetColorMatrix(ImageFilterPreset preset);

// A rectangle in fractions of the turned picture.
struct NormalizedCrop
{
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;

    static constexpr double kMinSide = 0.05;

    // Width and height into [0.05, 1], then left into [0, 1 - width] and top into [0, 1 - height].
    NormalizedCrop clamped() const;
    // The largest centred crop of pixel ratio `ratio` in a `width` x `height` picture.
    static NormalizedCrop centered(double ratio, double width, double height);

    bool operator==(const NormalizedCrop&) const = default;
};
// "NormalizedCrop(l, t, w, h)".
QString toString(const NormalizedCrop& crop);
std::size_t qHash(const NormalizedCrop& crop, std::size_t seed = 0) noexcept;

// The size of a width x height picture after that many clockwise quarter turns.
QSizeF orientedSize(double width, double height, int quarterTurns);

// One picture's edit: colour sliders in [-1, 1], a preset, clockwise quarter turns, a mirror applied after the turns,
// and the kept part of the turned and mirrored picture.
class ImageAdjustments
{
public:
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;
    double warmth = 0;
    ImageFilterPreset filter = ImageFilterPreset::none;
    int quarterTurns = 0;
    bool flipHorizontal = false;
    NormalizedCrop crop;

    static const ImageAdjustments& defaults();

    struct Changes
    {
        std::optional<double> brightness, contrast, saturation, warmth;
        std::optional<ImageFilterPreset> filter;
        std::optional<int> quarterTurns;
        std::optional<bool> flipHorizontal;
        std::optional<NormalizedCrop> crop;
    };
    // The fields given changed; the quarter turns kept modulo 4.
    ImageAdjustments copyWith(const Changes& changes) const;

    // The preset first, then warmth, saturation, contrast and brightness.
    ColorMatrix colorMatrix() const;
    // Whether any slider or the preset changes colours.
    bool changesColours() const;
    bool isIdentity() const;
    // The mirror toggled, the crop mirrored with it.
    ImageAdjustments flipped() const;
    // Turned one quarter clockwise as the user sees it, crop included.
    ImageAdjustments rotatedClockwise() const;

    bool operator==(const ImageAdjustments&) const = default;
};

// The matrix in the fixed point the pixel loop runs in: 12 fractional bits, the offsets on the same scale.
struct FixedColorMatrix
{
    static constexpr int kShift = 12;
    std::array<int32_t, 20> m{};
    static FixedColorMatrix from(const ColorMatrix& matrix);
};

// Runs every pixel of `image` (made Format_RGBA8888 first when it is not) through the matrix, in place. The one
// colour loop of the editor: the preview and the render both go through it.
void applyColorMatrix(QImage& image, const ColorMatrix& matrix);
// The same on a run of RGBA8888 pixels.
void applyColorMatrix(uchar* rgba, std::size_t pixels, const FixedColorMatrix& matrix);

// The picture turned, mirrored and cropped: exact pixel moves, no resampling. Its size is at least 1 x 1.
QImage orientedAndCropped(const QImage& picture, const ImageAdjustments& adjustments);
// orientedAndCropped with the colour matrix applied, as RGBA8888.
QImage adjustedImage(const QImage& picture, const ImageAdjustments& adjustments);

struct RenderedImage
{
    QByteArray bytes;
    int width = 0;
    int height = 0;
    QString mimeType = QStringLiteral("image/jpeg");
};

// Encodes a picture as JPEG; throws ImageDecodeError when the encoder fails.
QByteArray encodeJpeg(const QImage& image, int quality);
// The picture with every adjustment applied, as JPEG, on the decoding threads.
QCoro::Task<RenderedImage> renderAdjustedJpeg(QImage picture, ImageAdjustments adjustments, int quality = 90);
// The picture of `bytes` reduced to at most 1536 px on its longer edge, re-encoded at quality 85; otherwise unchanged.
// Fails with ImageDecodeError for bytes that do not decode.
QCoro::Task<QByteArray> downscaledJpeg(QByteArray bytes);

} // namespace zv
