// Thumbnails of sent pictures and video frames: their size, type and pixels, and the pictures that get none.
#include "core/media/upload_transport/media_upload_thumbnail.h"

#include "tests/core/media/upload_transport/test_pictures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

QImage withTransparentCorner(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, 20, 20, Qt::transparent);
    return image;
}

struct PictureCase {
    const char* name;
    QByteArray bytes;
    std::optional<QSize> size;  // none: no thumbnail
    const char* mimetype;
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThumbnailOfPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ThumbnailOfPicture, FitsTheLongerSideInto800PixelsOrIsNone)
{
    const PictureCase& c = GetParam();
    const std::optional<MediaUploadThumbnail> thumbnail = MediaUploadThumbnails::fromPicture(c.bytes);
    if (!c.size) {
        EXPECT_FALSE(thumbnail.has_value());
        return;
    }
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->mimetype, QString::fromLatin1(c.mimetype));
    EXPECT_EQ(QSize(thumbnail->w, thumbnail->h), *c.size);
    EXPECT_LT(thumbnail->bytes.size(), c.bytes.size());
    const QImage decoded = decodeStored(thumbnail->bytes);
    ASSERT_EQ(decoded.size(), *c.size);
    // The marked quarter stays where it was.
    EXPECT_TRUE(isReddish(decoded.pixel(decoded.width() / 4, decoded.height() / 4 + 20)));
    EXPECT_FALSE(isReddish(decoded.pixel(decoded.width() * 3 / 4, decoded.height() * 3 / 4)));
    EXPECT_EQ(qAlpha(decoded.pixel(2, 2)) < 255, QByteArray(c.mimetype) == "image/png");
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailOfPicture, ::testing::Values(
    PictureCase{"landscape JPEG", encodeWithQt(markedPicture(4000, 3000), "jpeg", 90), QSize(800, 600), "image/jpeg"},
    PictureCase{"portrait PNG without transparency becomes JPEG", encodeWithQt(markedPicture(1000, 2000), "png"),
        QSize(400, 800), "image/jpeg"},
    PictureCase{"PNG with transparent pixels stays PNG",
        encodeWithQt(withTransparentCorner(markedPicture(1600, 1200)), "png"), QSize(800, 600), "image/png"},
    PictureCase{"picture no larger than a thumbnail", encodeWithQt(markedPicture(800, 600), "jpeg", 90),
        std::nullopt, ""},
    PictureCase{"small picture", encodeWithQt(markedPicture(120, 90), "png"), std::nullopt, ""},
    PictureCase{"not a picture", QByteArray("plain text, not a picture"), std::nullopt, ""},
    PictureCase{"header claiming more than may be decoded",
        withClaimedSize(encodeWithQt(markedPicture(64, 48), "jpeg", 90), 20000, 20000), std::nullopt, ""}));

TEST(ThumbnailOfPicture, FollowsTheOrientationTag)
{
    // Orientation 6: shown turned a quarter clockwise, so the stored landscape becomes portrait.
    const QByteArray jpeg = withExifOrientation(encodeWithQt(markedPicture(1600, 1200), "jpeg", 90), 6);
    const auto thumbnail = MediaUploadThumbnails::fromPicture(jpeg);
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(QSize(thumbnail->w, thumbnail->h), QSize(600, 800));
    EXPECT_EQ(decodeStored(thumbnail->bytes).size(), QSize(600, 800));
}

TEST(ThumbnailOfFrame, IsBroughtDownNeverUp)
{
    const auto large = MediaUploadThumbnails::fromFrame(markedPicture(1920, 1080));
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(QSize(large->w, large->h), QSize(800, 450));
    EXPECT_EQ(large->mimetype, u"image/jpeg"_s);
    EXPECT_EQ(decodeStored(large->bytes).size(), QSize(800, 450));

    // A video smaller than a thumbnail still gets one: its frame is all another client has to draw.
    const auto small = MediaUploadThumbnails::fromFrame(markedPicture(320, 180));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(QSize(small->w, small->h), QSize(320, 180));

    EXPECT_FALSE(MediaUploadThumbnails::fromFrame(QImage()).has_value());
}

} // namespace
} // namespace zv::test
