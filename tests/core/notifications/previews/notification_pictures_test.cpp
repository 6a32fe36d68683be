#include "core/notifications/previews/initial_avatar_generator.h"
#include "core/notifications/previews/notification_image_downscaler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct InitialsCase
{
    const char* name;
    const char* initials;
};

class Initials : public ::testing::TestWithParam<InitialsCase> {};

TEST_P(Initials, TakesOneOrTwoLettersWithoutDiacritics)
{
    EXPECT_EQ(InitialAvatarGenerator::getInitials(QString::fromUtf8(GetParam().name)),
              QString::fromUtf8(GetParam().initials));
}

INSTANTIATE_TEST_SUITE_P(Table, Initials, ::testing::Values(
    InitialsCase{"Nguyễn Văn An", "NA"}, InitialsCase{"an", "AN"}, InitialsCase{"Đức - Phòng Kỹ thuật", "DU"},
    InitialsCase{"  ", "?"}, InitialsCase{"Ánh", "AN"}, InitialsCase{"ư", "U"},
    InitialsCase{"- Nhóm", "-N"}, InitialsCase{"Lê  \t Ỹ", "LY"},
    // A character outside the basic plane stays whole.
    InitialsCase{"😀 Bình", "😀B"}, InitialsCase{"𝒜lice", "𝒜L"}));

QImage decode(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

TEST(InitialsPicture, CircleInThePaletteColourOnATransparentSquare)
{
    EXPECT_FALSE(InitialAvatarGenerator::generatePngBytes(u" \t "_s));
    const auto png = InitialAvatarGenerator::generatePngBytes(u"Nguyễn Văn An"_s);
    ASSERT_TRUE(png);
    const QImage image = decode(*png);
    ASSERT_EQ(image.size(), QSize(96, 96));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(image.pixel(48, 8)), InitialAvatarGenerator::colorFor(u"Nguyễn Văn An"_s));
    // Something white is written in the middle.
    bool white = false;
    for (int x = 30; x < 66 && !white; ++x)
        white = QColor(image.pixel(x, 48)) == QColor(Qt::white);
    EXPECT_TRUE(white);
    // "a" + "n" = 207: the eighth colour, whatever the blanks around the name.
    EXPECT_EQ(InitialAvatarGenerator::colorFor(u"  an "_s), QColor(20, 184, 166));
}

// A picture of random pixels (which compress badly), encoded in `format`.
QByteArray noise(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random->generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(NotificationDownscaler, ShrinksLargePicturesAndRefusesWhatItCannotRead)
{
    // Blocky noise: a 2000 x 1000 PNG between 512 KiB and 3 MiB.
    QImage blocks(2000, 1000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < 1000; y += 4)
        for (int x = 0; x < 2000; x += 4) {
            const QRgb colour = random->generate() | 0xff000000u;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    blocks.setPixel(x + dx, y + dy, colour);
        }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blocks.save(&buffer, "PNG");
    ASSERT_GT(png.size(), NotificationImageDownscaler::kMaxResultBytes);
    ASSERT_LE(png.size(), NotificationImageDownscaler::kMaxInputBytes);
    const auto shrunk = NotificationImageDownscaler::shrinkForNotification(png);
    ASSERT_TRUE(shrunk);
    EXPECT_LE(shrunk->size(), NotificationImageDownscaler::kMaxResultBytes);
    EXPECT_TRUE(shrunk->startsWith("\xFF\xD8"));
    EXPECT_EQ(decode(*shrunk).size(), QSize(512, 256));

    const QByteArray small = noise({300, 300}, "PNG");
    ASSERT_LE(small.size(), NotificationImageDownscaler::kMaxResultBytes);
    EXPECT_EQ(NotificationImageDownscaler::shrinkForNotification(small), small);

    EXPECT_FALSE(NotificationImageDownscaler::shrinkForNotification({}));
    EXPECT_FALSE(NotificationImageDownscaler::shrinkForNotification(QByteArray(4 * 1024 * 1024, 'x')));
    EXPECT_FALSE(NotificationImageDownscaler::shrinkForNotification(QByteArray(600 * 1024, 'x')));
    // A canvas wider than 8192 px is not decoded.
    const QByteArray wide = noise({9000, 24}, "PNG");
    ASSERT_GT(wide.size(), NotificationImageDownscaler::kMaxResultBytes);
    EXPECT_FALSE(NotificationImageDownscaler::shrinkForNotification(wide));
}

} // namespace
} // namespace zv
