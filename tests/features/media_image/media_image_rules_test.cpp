// The picture box from a message's size (alone and under the thread views' limits), the decode width, the
// process-wide picture cache's first-in-first-out order within its count and byte bounds, and the header probe
// and scaled decoding of real encoded pictures (orientation applied, never enlarged, never at full size).
#include "features/media_image/chat_media_dimension_policy.h"
#include "features/media_image/image_bytes_cache.h"
#include "core/media/image_decoding.h"

#include "core/media/cache/local_media_cache_service.h"
#include "tests/features/media_image/image_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

struct BoxCase
{
    const char* name;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    double boxWidth;
    double boxHeight;
};

class PictureBox : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(PictureBox, FollowsTheMessageSizeWithinTheLimits)
{
    const BoxCase& c = GetParam();
    const QSizeF box = ChatMediaDimensionPolicy::displaySize(c.width, c.height, c.maxWidth, c.maxHeight);
    EXPECT_NEAR(box.width(), c.boxWidth, 0.01);
    EXPECT_NEAR(box.height(), c.boxHeight, 0.01);
}

constexpr std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(Table, PictureBox, ::testing::Values(
    BoxCase{"landscape", 4000, 3000, none, none, 280, 210},
    BoxCase{"portrait", 3000, 4000, none, none, 255, 340},
    BoxCase{"square", 1000, 1000, none, none, 280, 280},
    BoxCase{"zeroWidth", 0, 500, none, none, 280, 210.526},
    BoxCase{"zeroHeight", 500, 0, none, none, 280, 210.526},
    BoxCase{"unknownSize", none, none, none, none, 280, 210.526},
    BoxCase{"widthOnly", 640, none, none, none, 280, 210.526},
    BoxCase{"veryWideClampedToTen", 100000, 1, none, none, 280, 28},
    BoxCase{"veryTallClampedToAThousandth", 1, 100000, none, none, 0.34, 340},
    BoxCase{"exactlyTheBoxRatio", 280, 340, none, none, 280, 340},
    BoxCase{"squareInThread", 1000, 1000, 240.0, 200.0, 200, 200},
    BoxCase{"landscapeInThread", 4000, 3000, 240.0, 200.0, 240, 180},
    BoxCase{"portraitInThread", 3000, 4000, 240.0, 200.0, 150, 200},
    BoxCase{"squareInThreadView", 1000, 1000, 280.0, 240.0, 240, 240},
    BoxCase{"landscapeInThreadView", 4000, 3000, 280.0, 240.0, 280, 210},
    BoxCase{"portraitInThreadView", 3000, 4000, 280.0, 240.0, 180, 240},
    BoxCase{"squareInThreadPane", 1000, 1000, 300.0, 240.0, 240, 240},
    BoxCase{"landscapeInThreadPane", 4000, 3000, 300.0, 240.0, 280, 210},
    BoxCase{"portraitInThreadPane", 3000, 4000, 300.0, 240.0, 180, 240}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeWidthCase
{
    double displayWidth;
    int decodeWidth;
};

class DecodeWidth : public ::testing::TestWithParam<DecodeWidthCase>
{
};

TEST_P(DecodeWidth, IsTwoAndAHalfTimesTheBoxWithin360And1080)
{
    EXPECT_EQ(ChatMediaDimensionPolicy::decodeWidth(GetParam().displayWidth), GetParam().decodeWidth);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeWidth, ::testing::Values(
    DecodeWidthCase{280, 700}, DecodeWidthCase{255, 638}, DecodeWidthCase{200.2, 501}, DecodeWidthCase{143, 360},
    DecodeWidthCase{0.34, 360}, DecodeWidthCase{432, 1080}, DecodeWidthCase{500, 1080}));

QByteArray bytesOf(int size, char fill = 'x')
{
    return QByteArray(size, fill);
}

TEST(PictureCache, TheHundredAndFiftyFirstPicturePushesOutTheFirst)
{
    ImageBytesCache cache;
    for (int i = 0; i < 151; ++i)
        cache.save(u"|$e%1"_s.arg(i), bytesOf(10));
    EXPECT_EQ(cache.count(), 150);
    EXPECT_FALSE(cache.get(u"|$e0"_s));
    EXPECT_TRUE(cache.get(u"|$e1"_s));
    EXPECT_TRUE(cache.get(u"|$e150"_s));
}

TEST(PictureCache, StoringAKeptKeyWhileFullStillDropsTheOldestAndKeepsItsPlace)
{
    ImageBytesCache cache;
    for (int i = 0; i < 150; ++i)
        cache.save(u"|$e%1"_s.arg(i), bytesOf(10));
    cache.save(u"|$e7"_s, bytesOf(20, 'y'));
    EXPECT_EQ(cache.count(), 149);
    EXPECT_FALSE(cache.get(u"|$e0"_s));
    EXPECT_EQ(*cache.get(u"|$e7"_s), bytesOf(20, 'y'));
    EXPECT_EQ(cache.keys().at(6), u"|$e7"_s);

    // The oldest key stored again while full goes out and comes back as the newest.
    cache.save(u"|$e150"_s, bytesOf(10));
    ASSERT_EQ(cache.count(), 150);
    cache.save(u"|$e1"_s, bytesOf(10));
    EXPECT_EQ(cache.count(), 150);
    EXPECT_EQ(cache.keys().back(), u"|$e1"_s);
}

TEST(PictureCache, KeepsWithinItsBytesAndStoresNothingEmpty)
{
    ImageBytesCache cache(150, 100);
    cache.save(u"|$a"_s, bytesOf(40));
    cache.save(u"|$b"_s, bytesOf(40));
    cache.save(u"|$c"_s, bytesOf(40));
    EXPECT_FALSE(cache.get(u"|$a"_s));
    EXPECT_EQ(cache.byteCount(), 80);
    // Replacing a kept picture with a larger one makes room from the oldest others, never from itself.
    cache.save(u"|$c"_s, bytesOf(90));
    EXPECT_FALSE(cache.get(u"|$b"_s));
    EXPECT_EQ(cache.byteCount(), 90);
    // Larger than the whole budget, empty bytes and an empty key are not kept.
    cache.save(u"|$huge"_s, bytesOf(101));
    cache.save(u"|$empty"_s, QByteArray());
    cache.save(QString(), bytesOf(5));
    EXPECT_EQ(cache.keys(), std::deque<QString>{u"|$c"_s});
}

TEST(PictureCache, KeysCarryTheSignedInUserFromTheMediaCache)
{
    const LocalMediaCacheService::UserIdResolver previous = LocalMediaCacheService::userIdResolver();
    LocalMediaCacheService::setUserIdResolver({});
    EXPECT_EQ(ImageBytesCache::staticKey(u"$ev"_s), u"|$ev"_s);
    LocalMediaCacheService::setUserIdResolver([] { return u"@an:hs.example"_s; });
    EXPECT_EQ(ImageBytesCache::staticKey(u"$ev"_s), u"@an:hs.example|$ev"_s);
    LocalMediaCacheService::setUserIdResolver(previous);
}

struct ProbeCase
{
    const char* name;
    // Made in the test: encoders load once the application exists.
    std::function<QByteArray()> bytes;
    std::optional<QSize> size;
};

class HeaderProbe : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(HeaderProbe, ReadsTheShownSize)
{
    EXPECT_EQ(ImageDecoding::probeSize(GetParam().bytes()), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderProbe, ::testing::Values(
    ProbeCase{"onePixelPng", [] { return encodedPicture({1, 1}, Qt::red); }, QSize(1, 1)},
    ProbeCase{"jpeg", [] { return encodedPicture({640, 480}, Qt::blue, "JPEG"); }, QSize(640, 480)},
    ProbeCase{"jpegTurnedAQuarter",
              [] { return encodedPicture({400, 200}, Qt::blue, "JPEG", QImageIOHandler::TransformationRotate90); },
              QSize(200, 400)},
    ProbeCase{"notAPicture", [] { return QByteArray("%PDF-1.4 hello"); }, std::nullopt},
    ProbeCase{"empty", [] { return QByteArray(); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaledDecoding, DecodesAtTheWidthAskedNeverWiderThanThePicture)
{
    const QByteArray photo = encodedPicture({4000, 3000}, QColor(0x33, 0x99, 0x66), "JPEG");
    const QImage bubble = ImageDecoding::decode(photo, 1080);
    EXPECT_EQ(bubble.size(), QSize(1080, 810));
    EXPECT_LE(std::abs(bubble.pixelColor(540, 405).green() - 0x99), 6);

    const QImage thumbnail = ImageDecoding::decodeThumbnail(photo);
    EXPECT_EQ(thumbnail.size(), QSize(480, 360));

    const QByteArray small = encodedPicture({200, 100}, Qt::red);
    EXPECT_EQ(ImageDecoding::decode(small, 700).size(), QSize(200, 100));
    EXPECT_TRUE(ImageDecoding::decode(QByteArray("not a picture"), 700).isNull());
}

TEST(ScaledDecoding, AppliesTheStoredOrientation)
{
    const QByteArray turned = encodedPicture({400, 200}, Qt::blue, "JPEG", QImageIOHandler::TransformationRotate90);
    EXPECT_EQ(ImageDecoding::decode(turned, 100).size(), QSize(100, 200));
}

} // namespace
} // namespace zv::test
