#include "features/ai_editor/image_adjustments.h"

#include "core/media/image_decoding.h"

#include <QBuffer>
#include <QHashFunctions>
#include <QImageWriter>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr double kLr = 0.2126;
constexpr double kLg = 0.7152;
constexpr double kLb = 0.0722;

ColorMatrix diagonalWithOffsets(double r, double g, double b, double offR, double offG, double offB)
{
    ColorMatrix m{};
    m[0] = r;
    m[4] = offR;
    m[6] = g;
    m[9] = offG;
    m[12] = b;
    m[14] = offB;
    m[18] = 1;
    return m;
}

} // namespace

QString toString(ImageFilterPreset preset)
{
    static const char* const names[] = {"none", "mono", "sepia", "warm", "cool", "vivid", "fade"};
    return u"ImageFilterPreset."_s + QLatin1StringView(names[int(preset)]);
}

ColorMatrix identityColorMatrix()
{
    return diagonalWithOffsets(1, 1, 1, 0, 0, 0);
}

ColorMatrix multiplyColorMatrices(const ColorMatrix& a, const ColorMatrix& b)
{
    ColorMatrix out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 5; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i * 5 + k] * b[k * 5 + j];
            if (j == 4)
                sum += a[i * 5 + 4];
            out[i * 5 + j] = sum;
        }
    }
    return out;
}

ColorMatrix saturationColorMatrix(double s)
{
    const double t = 1 - s;
    return {kLr * t + s, kLg * t, kLb * t, 0, 0, //
        kLr * t, kLg * t + s, kLb * t, 0, 0,     //
        kLr * t, kLg * t, kLb * t + s, 0, 0,     //
        0, 0, 0, 1, 0};
}

ColorMatrix presetColorMatrix(ImageFilterPreset preset)
{
    switch (preset) {
    case ImageFilterPreset::none:
        return identityColorMatrix();
    case ImageFilterPreset::mono:
        return saturationColorMatrix(0);
    case ImageFilterPreset::sepia:
        return {0.393, 0.769, 0.189, 0, 0, //
            0.349, 0.686, 0.168, 0, 0,     //
            0.272, 0.534, 0.131, 0, 0,     //
            0, 0, 0, 1, 0};
    case ImageFilterPreset::warm:
        return diagonalWithOffsets(1.08, 1.02, 0.9, 10, 4, -8);
    case ImageFilterPreset::cool:
        return diagonalWithOffsets(0.92, 1.0, 1.1, -6, 2, 12);
    case ImageFilterPreset::vivid:
        return saturationColorMatrix(1.45);
    case ImageFilterPreset::fade:
        return diagonalWithOffsets(0.85, 0.85, 0.85, 28, 28, 28);
    }
    return identityColorMatrix();
}

NormalizedCrop NormalizedCrop::clamped() const
{
    NormalizedCrop out;
    out.width = std::clamp(width, kMinSide, 1.0);
    out.height = std::clamp(height, kMinSide, 1.0);
    out.left = std::clamp(left, 0.0, 1.0 - out.width);
    out.top = std::clamp(top, 0.0, 1.0 - out.height);
    return out;
}

NormalizedCrop NormalizedCrop::centered(double ratio, double width, double height)
{
    const double a = width / height;
    if (ratio >= a)
        return {0, (1 - a / ratio) / 2, 1, a / ratio};
    return {(1 - ratio / a) / 2, 0, ratio / a, 1};
}

QString toString(const NormalizedCrop& crop)
{
    return u"NormalizedCrop(%1, %2, %3, %4)"_s.arg(crop.left).arg(crop.top).arg(crop.width).arg(crop.height);
}

std::size_t qHash(const NormalizedCrop& crop, std::size_t seed) noexcept
{
    return qHashMulti(seed, crop.left, crop.top, crop.width, crop.height);
}

QSizeF orientedSize(double width, double height, int quarterTurns)
{
    return (quarterTurns & 1) ? QSizeF(height, width) : QSizeF(width, height);
}

const ImageAdjustments& ImageAdjustments::defaults()
{
    static const ImageAdjustments value;
    return value;
}

ImageAdjustments ImageAdjustments::copyWith(const Changes& changes) const
{
    ImageAdjustments out = *this;
    out.brightness = changes.brightness.value_or(brightness);
    out.contrast = changes.contrast.value_or(contrast);
    out.saturation = changes.saturation.value_or(saturation);
    out.warmth = changes.warmth.value_or(warmth);
    out.filter = changes.filter.value_or(filter);
    out.quarterTurns = changes.quarterTurns.value_or(quarterTurns) & 3;
    out.flipHorizontal = changes.flipHorizontal.value_or(flipHorizontal);
    out.crop = changes.crop.value_or(crop);
    return out;
}

ColorMatrix ImageAdjustments::colorMatrix() const
{
    ColorMatrix m = multiplyColorMatrices(presetColorMatrix(filter), identityColorMatrix());
    if (warmth != 0)
        m = multiplyColorMatrices(diagonalWithOffsets(1, 1, 1, 24 * warmth, 6 * warmth, -24 * warmth), m);
    if (saturation != 0)
        m = multiplyColorMatrices(saturationColorMatrix(1 + saturation), m);
    if (contrast != 0) {
        const double k = 1 + contrast;
        const double offset = (1 - k) * 128;
        m = multiplyColorMatrices(diagonalWithOffsets(k, k, k, offset, offset, offset), m);
    }
    if (brightness != 0) {
        const double offset = 96 * brightness;
        m = multiplyColorMatrices(diagonalWithOffsets(1, 1, 1, offset, offset, offset), m);
    }
    return m;
}

bool ImageAdjustments::changesColours() const
{
    return brightness != 0 || contrast != 0 || saturation != 0 || warmth != 0 || filter != ImageFilterPreset::none;
}

bool ImageAdjustments::isIdentity() const
{
    return !changesColours() && (quarterTurns & 3) == 0 && !flipHorizontal && crop.left <= 0 && crop.top <= 0
        && crop.width >= 1 && crop.height >= 1;
}

ImageAdjustments ImageAdjustments::flipped() const
{
    ImageAdjustments out = *this;
    out.flipHorizontal = !flipHorizontal;
    out.crop = {1 - crop.left - crop.width, crop.top, crop.width, crop.height};
    return out;
}

ImageAdjustments ImageAdjustments::rotatedClockwise() const
{
    ImageAdjustments out = *this;
    out.quarterTurns = (quarterTurns + (flipHorizontal ? 3 : 1)) & 3;
    out.crop = {1 - crop.top - crop.height, crop.left, crop.height, crop.width};
    return out;
}

FixedColorMatrix FixedColorMatrix::from(const ColorMatrix& matrix)
{
    FixedColorMatrix out;
    for (int i = 0; i < 20; ++i)
        out.m[i] = int32_t(std::lround(matrix[i] * (1 << kShift)));
    return out;
}

void applyColorMatrix(uchar* rgba, std::size_t pixels, const FixedColorMatrix& fixed)
{
    const int32_t* m = fixed.m.data();
    constexpr int32_t half = 1 << (FixedColorMatrix::kShift - 1);
    // Every term fits 32 bits: 255 x 4 coefficients of at most 2^15 each, plus an offset of at most 2^21.
    const auto channel = [](int32_t v) {
        v >>= FixedColorMatrix::kShift;
        return uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    for (std::size_t i = 0; i < pixels; ++i) {
        uchar* p = rgba + i * 4;
        const int32_t r = p[0], g = p[1], b = p[2], a = p[3];
        const int32_t outR = m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4] + half;
        const int32_t outG = m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9] + half;
        const int32_t outB = m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14] + half;
        const int32_t outA = m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19] + half;
        p[0] = channel(outR);
        p[1] = channel(outG);
        p[2] = channel(outB);
        p[3] = channel(outA);
    }
}

void applyColorMatrix(QImage& image, const ColorMatrix& matrix)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888);
    const FixedColorMatrix fixed = FixedColorMatrix::from(matrix);
    const std::size_t width = std::size_t(image.width());
    if (image.bytesPerLine() == qsizetype(width * 4)) {
        applyColorMatrix(image.bits(), width * std::size_t(image.height()), fixed);
        return;
    }
    for (int y = 0; y < image.height(); ++y)
        applyColorMatrix(image.scanLine(y), width, fixed);
}

QImage orientedAndCropped(const QImage& picture, const ImageAdjustments& adjustments)
{
    const int turns = adjustments.quarterTurns & 3;
    QImage turned = turns == 0 ? picture : picture.transformed(QTransform().rotate(90.0 * turns));
    if (adjustments.flipHorizontal)
        turned = turned.mirrored(true, false);
    const double W = turned.width();
    const double H = turned.height();
    const NormalizedCrop crop = adjustments.crop.clamped();
    const int width = std::max(1, int(std::lround(crop.width * W)));
    const int height = std::max(1, int(std::lround(crop.height * H)));
    const int left = std::clamp(int(std::lround(crop.left * W)), 0, std::max(0, int(W) - width));
    const int top = std::clamp(int(std::lround(crop.top * H)), 0, std::max(0, int(H) - height));
    if (left == 0 && top == 0 && width == int(W) && height == int(H))
        return turned;
    return turned.copy(left, top, width, height);
}

QImage adjustedImage(const QImage& picture, const ImageAdjustments& adjustments)
{
    QImage out = orientedAndCropped(picture, adjustments).convertToFormat(QImage::Format_RGBA8888);
    if (adjustments.changesColours())
        applyColorMatrix(out, adjustments.colorMatrix());
    return out;
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // JPEG has no alpha: the encoder drops it from an opaque copy.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw ImageDecodeError(writer.errorString().toStdString());
    return bytes;
}

QCoro::Task<RenderedImage> renderAdjustedJpeg(QImage picture, ImageAdjustments adjustments, int quality)
{
    auto future = QtConcurrent::run(&ImageDecoding::pool(),
        [picture = std::move(picture), adjustments, quality]() -> std::optional<RenderedImage> {
            const QImage out = adjustedImage(picture, adjustments);
            try {
                return RenderedImage{encodeJpeg(out, quality), out.width(), out.height()};
            } catch (const ImageDecodeError&) {
                return std::nullopt;
            }
        });
    std::optional<RenderedImage> rendered = co_await future;
    if (!rendered)
        throw ImageDecodeError("the picture could not be encoded");
    co_return std::move(*rendered);
}

QCoro::Task<QByteArray> downscaledJpeg(QByteArray bytes)
{
    QImage picture = co_await decodeImageBounded(std::move(bytes), 1536);
    RenderedImage rendered = co_await renderAdjustedJpeg(std::move(picture), ImageAdjustments::defaults(), 85);
    co_return std::move(rendered.bytes);
}

} // namespace zv
