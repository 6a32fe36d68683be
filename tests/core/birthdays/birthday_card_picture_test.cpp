// A card picture from an image service as it goes out: its type and size from its bytes, a picture of another type
// re-encoded as PNG, and bytes that do not decode counted as no picture.
#include "core/birthdays/birthday_card_picture.h"

#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv::birthdays {
namespace {

// A 300 x 200 picture, left half red, right half blue, in `format`.
QByteArray pictureAs(const char* format)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 150, 200, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

struct PictureCase
{
    const char* name;
    const char* format;  // null: bytes that are no picture
    QString fileName;
    QString mimeType;
    bool sentAsIs;
    friend std::ostream& operator<<(std::ostream& out, const PictureCase& c) { return out << c.name; }
};

class CardPicture : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(CardPicture, TakesItsTypeAndSizeFromTheBytes)
{
    const PictureCase& c = GetParam();
    if (c.format && !QImageWriter::supportedImageFormats().contains(c.format))
        GTEST_SKIP() << c.format << " is not written on this machine";
    QByteArray bytes = c.format ? pictureAs(c.format) : QByteArray("GIF89a") + QByteArray(4000, 'x');
    const std::optional<BirthdayCardPicture> picture = test::runTask(readBirthdayCardPicture(bytes));
    if (c.fileName.isEmpty()) {
        EXPECT_FALSE(picture.has_value());
        return;
    }
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->fileName, c.fileName);
    EXPECT_EQ(picture->mimeType, c.mimeType);
    EXPECT_EQ(picture->size, QSize(300, 200));
    EXPECT_EQ(picture->shown.size(), QSize(300, 200));
    if (c.sentAsIs) {
        EXPECT_EQ(picture->bytes, bytes);
        return;
    }
    // Re-encoded: a PNG of the same picture (a lossy source within a few steps per channel).
    EXPECT_TRUE(picture->bytes.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage sent = QImage::fromData(picture->bytes, "PNG");
    ASSERT_EQ(sent.size(), QSize(300, 200));
    const auto near = [](QRgb pixel, QRgb expected) {
        return std::abs(qRed(pixel) - qRed(expected)) <= 8 && std::abs(qGreen(pixel) - qGreen(expected)) <= 8
            && std::abs(qBlue(pixel) - qBlue(expected)) <= 8;
    };
    EXPECT_TRUE(near(sent.pixel(10, 100), qRgb(255, 0, 0))) << std::hex << sent.pixel(10, 100);
    EXPECT_TRUE(near(sent.pixel(290, 100), qRgb(0, 0, 255))) << std::hex << sent.pixel(290, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardPicture,
    ::testing::Values(PictureCase{"Jpeg", "jpeg", u"thiep-sinh-nhat.jpg"_s, u"image/jpeg"_s, true},
                      PictureCase{"Png", "png", u"thiep-sinh-nhat.png"_s, u"image/png"_s, true},
                      PictureCase{"WebpReencoded", "webp", u"thiep-sinh-nhat.png"_s, u"image/png"_s, false},
                      PictureCase{"BmpReencoded", "bmp", u"thiep-sinh-nhat.png"_s, u"image/png"_s, false},
                      PictureCase{"NoPicture", nullptr, {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::birthdays
