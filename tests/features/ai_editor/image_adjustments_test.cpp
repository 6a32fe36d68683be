// The editor's picture model: the colour matrix, the crop, turns and mirror, the bounded decode and the render,
// on pictures made here.
#include "core/media/image_decoding.h"
#include "features/ai_editor/image_adjustments.h"

#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

void expectMatrixNear(const ColorMatrix& actual, const ColorMatrix& expected)
{
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "entry " << i;
}

ColorMatrix withEntries(std::initializer_list<std::pair<int, double>> entries)
{
    ColorMatrix m = identityColorMatrix();
    for (auto [index, value] : entries)
        m[index] = value;
    return m;
}

struct MatrixRow
{
    const char* name;
    ImageAdjustments adjustments;
    ColorMatrix expected;
};

class ColorMatrixTable : public ::testing::TestWithParam<MatrixRow>
{
};

TEST_P(ColorMatrixTable, IsTheComposedMatrix)
{
    expectMatrixNear(GetParam().adjustments.colorMatrix(), GetParam().expected);
}

ImageAdjustments with(ImageAdjustments::Changes changes)
{
    return ImageAdjustments::defaults().copyWith(changes);
}

INSTANTIATE_TEST_SUITE_P(Table, ColorMatrixTable,
    ::testing::Values(MatrixRow{"Default", ImageAdjustments::defaults(), identityColorMatrix()},
        MatrixRow{"SaturationMinusOneIsMono", with({.saturation = -1.0}), presetColorMatrix(ImageFilterPreset::mono)},
        MatrixRow{"ContrastOne", with({.contrast = 1.0}),
            withEntries({{0, 2}, {6, 2}, {12, 2}, {4, -128}, {9, -128}, {14, -128}})},
        MatrixRow{"WarmthAndBrightnessOne", with({.brightness = 1.0, .warmth = 1.0}),
            withEntries({{4, 120}, {9, 102}, {14, 72}})},
        MatrixRow{"FadeThenBrightness", with({.brightness = 0.5, .filter = ImageFilterPreset::fade}),
            withEntries({{0, 0.85}, {6, 0.85}, {12, 0.85}, {4, 76}, {9, 76}, {14, 76}})},
        MatrixRow{"Sepia", with({.filter = ImageFilterPreset::sepia}),
            ColorMatrix{0.393, 0.769, 0.189, 0, 0, 0.349, 0.686, 0.168, 0, 0, 0.272, 0.534, 0.131, 0, 0, 0, 0, 0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageAdjustmentsTest, AnyOneChangeEndsTheIdentity)
{
    EXPECT_TRUE(ImageAdjustments::defaults().isIdentity());
    const ImageAdjustments base = ImageAdjustments::defaults();
    const std::vector<ImageAdjustments> edits{with({.brightness = 0.05}), with({.contrast = -0.05}),
        with({.saturation = 0.05}), with({.warmth = 0.05}), with({.filter = ImageFilterPreset::cool}),
        base.rotatedClockwise(), base.flipped(), with({.crop = NormalizedCrop{0, 0, 0.9, 1}})};
    for (const ImageAdjustments& edit : edits)
        EXPECT_FALSE(edit.isIdentity());
    EXPECT_TRUE(with({.quarterTurns = 4}).isIdentity());
    EXPECT_EQ(with({.quarterTurns = 5}).quarterTurns, 1);
    EXPECT_EQ(toString(ImageFilterPreset::vivid), u"ImageFilterPreset.vivid"_s);
    EXPECT_EQ(toString(NormalizedCrop{0.5, 0.9, 0.5, 0.05}), u"NormalizedCrop(0.5, 0.9, 0.5, 0.05)"_s);
}

struct CropRow
{
    const char* name;
    NormalizedCrop given;
    NormalizedCrop expected;
};

class ClampTable : public ::testing::TestWithParam<CropRow>
{
};

TEST_P(ClampTable, ForcesTheCropIntoThePicture)
{
    const NormalizedCrop out = GetParam().given.clamped();
    EXPECT_NEAR(out.left, GetParam().expected.left, 1e-12);
    EXPECT_NEAR(out.top, GetParam().expected.top, 1e-12);
    EXPECT_NEAR(out.width, GetParam().expected.width, 1e-12);
    EXPECT_NEAR(out.height, GetParam().expected.height, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, ClampTable,
    ::testing::Values(CropRow{"PastTheCorner", {0.9, 0.9, 0.5, 0.01}, {0.5, 0.9, 0.5, 0.05}},
        CropRow{"Full", {0, 0, 1, 1}, {0, 0, 1, 1}}, CropRow{"TooLarge", {-0.2, -0.1, 1.4, 3}, {0, 0, 1, 1}},
        CropRow{"Negative", {-0.3, 0.2, 0.4, 0.4}, {0, 0.2, 0.4, 0.4}},
        CropRow{"TinyAtTheEnd", {1, 1, 0, 0}, {0.95, 0.95, 0.05, 0.05}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CenteredRow
{
    const char* name;
    double ratio, width, height;
    NormalizedCrop expected;
};

class CenteredTable : public ::testing::TestWithParam<CenteredRow>
{
};

TEST_P(CenteredTable, IsTheLargestCentredCropOfTheRatio)
{
    const CenteredRow& row = GetParam();
    const NormalizedCrop out = NormalizedCrop::centered(row.ratio, row.width, row.height);
    EXPECT_NEAR(out.left, row.expected.left, 1e-12);
    EXPECT_NEAR(out.top, row.expected.top, 1e-12);
    EXPECT_NEAR(out.width, row.expected.width, 1e-12);
    EXPECT_NEAR(out.height, row.expected.height, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, CenteredTable,
    ::testing::Values(CenteredRow{"SquareInWide", 1, 1600, 900, {0.21875, 0, 0.5625, 1}},
        CenteredRow{"WideInSquare", 16.0 / 9, 1000, 1000, {0, 0.21875, 1, 0.5625}},
        CenteredRow{"OwnRatio", 1.5, 3000, 2000, {0, 0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageAdjustmentsTest, FourTurnsAndTwoMirrorsComeBackToTheStart)
{
    const ImageAdjustments start = with({.crop = NormalizedCrop{0.125, 0.25, 0.5, 0.625}});
    for (const ImageAdjustments& base : {start, start.flipped()}) {
        ImageAdjustments turned = base;
        for (int i = 0; i < 4; ++i)
            turned = turned.rotatedClockwise();
        EXPECT_EQ(turned, base);
    }
    EXPECT_EQ(start.flipped().flipped(), start);
    EXPECT_EQ(start.rotatedClockwise().crop, (NormalizedCrop{0.125, 0.125, 0.625, 0.5}));
    EXPECT_EQ(start.flipped().rotatedClockwise().quarterTurns, 3);
}

QImage eightColours()
{
    static const QRgb colours[8] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xffff00ff, 0xff00ffff,
        0xff000000, 0xffffffff};
    QImage image(4, 2, QImage::Format_RGBA8888);
    for (int i = 0; i < 8; ++i)
        image.setPixel(i % 4, i / 4, colours[i]);
    return image;
}

// The crops of these rows fall on whole pixels in both orientations of the 4 x 2 picture.
// The picture drawn the way a canvas would: each later step acts on the picture first, so it is turned, then
// mirrored within the turned frame, then shifted so that the crop's corner lands at the origin.
QImage drawnReference(const QImage& picture, const ImageAdjustments& adjustments)
{
    const QSizeF oriented = orientedSize(picture.width(), picture.height(), adjustments.quarterTurns);
    const double W = oriented.width(), H = oriented.height();
    const NormalizedCrop crop = adjustments.crop.clamped();
    QImage out(std::max(1, int(std::lround(crop.width * W))), std::max(1, int(std::lround(crop.height * H))),
        QImage::Format_RGBA8888);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.translate(-crop.left * W, -crop.top * H);
    if (adjustments.flipHorizontal) {
        painter.translate(W, 0);
        painter.scale(-1, 1);
    }
    switch (adjustments.quarterTurns & 3) {
    case 1:
        painter.translate(W, 0);
        painter.rotate(90);
        break;
    case 2:
        painter.translate(W, H);
        painter.rotate(180);
        break;
    case 3:
        painter.translate(0, H);
        painter.rotate(-90);
        break;
    default:
        break;
    }
    painter.drawImage(0, 0, picture);
    painter.end();
    return out;
}

struct GeometryRow
{
    int turns;
    bool mirror;
    NormalizedCrop crop;
};

class RenderGeometry : public ::testing::TestWithParam<GeometryRow>
{
};

TEST_P(RenderGeometry, MovesEveryPixelWhereACanvasWouldDrawIt)
{
    const GeometryRow& row = GetParam();
    const ImageAdjustments adjustments = with({.quarterTurns = row.turns, .flipHorizontal = row.mirror, .crop = row.crop});
    const QImage picture = eightColours();
    const QImage actual = adjustedImage(picture, adjustments);
    const QImage expected = drawnReference(picture, adjustments);
    ASSERT_EQ(actual.size(), expected.size());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            EXPECT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
}

std::vector<GeometryRow> geometryRows()
{
    std::vector<GeometryRow> rows;
    for (int turns = 0; turns < 4; ++turns)
        for (bool mirror : {false, true})
            for (const NormalizedCrop& crop :
                {NormalizedCrop{0, 0, 1, 1}, NormalizedCrop{0.5, 0, 0.5, 1}, NormalizedCrop{0.5, 0.5, 0.5, 0.5},
                    NormalizedCrop{0, 0.5, 0.5, 0.5}})
                rows.push_back({turns, mirror, crop});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, RenderGeometry, ::testing::ValuesIn(geometryRows()),
    [](const auto& info) {
        const GeometryRow& row = info.param;
        return "Turns" + std::to_string(row.turns) + (row.mirror ? "Mirrored" : "") + "CropL"
            + std::to_string(int(row.crop.left * 100)) + "T" + std::to_string(int(row.crop.top * 100)) + "W"
            + std::to_string(int(row.crop.width * 100));
    });

TEST(ColorLoopTest, MatchesTheMatrixInFloatingPointWithinOneLevel)
{
    QImage image(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 4, (x * y) % 256, 255));
    for (const ImageAdjustments& adjustments :
        {with({.brightness = 0.4, .contrast = -0.3, .saturation = 0.6, .warmth = -0.8}),
            with({.contrast = 1.0, .filter = ImageFilterPreset::sepia}), with({.filter = ImageFilterPreset::vivid})}) {
        const ColorMatrix m = adjustments.colorMatrix();
        QImage out = image;
        applyColorMatrix(out, m);
        for (int y = 0; y < 64; y += 7) {
            for (int x = 0; x < 64; x += 5) {
                const QRgb in = image.pixel(x, y);
                const double rgba[4] = {double(qRed(in)), double(qGreen(in)), double(qBlue(in)), double(qAlpha(in))};
                const QRgb got = out.pixel(x, y);
                const int channels[4] = {qRed(got), qGreen(got), qBlue(got), qAlpha(got)};
                for (int c = 0; c < 4; ++c) {
                    double v = m[c * 5 + 4];
                    for (int k = 0; k < 4; ++k)
                        v += m[c * 5 + k] * rgba[k];
                    EXPECT_NEAR(channels[c], std::clamp(v, 0.0, 255.0), 1.0) << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

QByteArray jpegOf(int width, int height, int quality = 90)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter(&image).fillRect(0, 0, width / 2, height / 3, QColor(240, 200, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

struct BoundRow
{
    const char* name;
    int width, height, maxEdge;
    QSize expected;
};

class BoundedDecode : public ::testing::TestWithParam<BoundRow>
{
};

TEST_P(BoundedDecode, KeepsTheLongerEdgeWithinTheBound)
{
    const BoundRow& row = GetParam();
    const QImage image = test::runTask(decodeImageBounded(jpegOf(row.width, row.height), row.maxEdge));
    EXPECT_EQ(image.size(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BoundedDecode,
    ::testing::Values(BoundRow{"Large", 4000, 3000, 2048, {2048, 1536}},
        BoundRow{"Small", 1000, 800, 2048, {1000, 800}}, BoundRow{"Camera", 1280, 720, 640, {640, 360}},
        BoundRow{"Tall", 1500, 3000, 2048, {1024, 2048}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedDecodeTest, BytesThatAreNoPictureFailWithTheDecodersError)
{
    EXPECT_THROW(test::runTask(decodeImageBounded(QByteArray("not a picture at all"))), ImageDecodeError);
    EXPECT_THROW(test::runTask(downscaledJpeg(QByteArray())), ImageDecodeError);
}

TEST(RenderTest, AQuarterTurnOfAWidePictureRendersTallAndTwoRendersAreEqual)
{
    QImage picture(3000, 2000, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    const ImageAdjustments adjustments = with({.quarterTurns = 1, .warmth = 0.3});
    const RenderedImage first = test::runTask(renderAdjustedJpeg(picture, adjustments));
    EXPECT_EQ(first.width, 2000);
    EXPECT_EQ(first.height, 3000);
    EXPECT_EQ(first.mimeType, u"image/jpeg"_s);
    QBuffer buffer;
    buffer.setData(first.bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(2000, 3000));
    const RenderedImage second = test::runTask(renderAdjustedJpeg(picture, adjustments));
    EXPECT_EQ(first.bytes, second.bytes);
}

TEST(RenderTest, TheSmallestCropStillRendersOnePixelAtLeast)
{
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const RenderedImage out =
        test::runTask(renderAdjustedJpeg(picture, with({.crop = NormalizedCrop{0.99, 0.99, 0.001, 0.001}})));
    EXPECT_GE(out.width, 1);
    EXPECT_GE(out.height, 1);
}

TEST(DownscaledJpegTest, KeepsASmallPictureAndBoundsALargeOne)
{
    const QByteArray small = test::runTask(downscaledJpeg(jpegOf(1000, 1000)));
    QBuffer smallBuffer;
    smallBuffer.setData(small);
    EXPECT_EQ(QImageReader(&smallBuffer).size(), QSize(1000, 1000));
    const QByteArray large = test::runTask(downscaledJpeg(jpegOf(4000, 3000)));
    QBuffer largeBuffer;
    largeBuffer.setData(large);
    EXPECT_EQ(QImageReader(&largeBuffer).size(), QSize(1536, 1152));
}

} // namespace
} // namespace zv
