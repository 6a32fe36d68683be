#include "core/birthdays/birthday_card_face.h"

#include "tests/support/build_paths.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::birthdays {
namespace {

BirthdayCardContent content(BirthdayCardTemplate cardTemplate)
{
    return BirthdayCardContent{cardTemplate, u"Nguyễn Văn An"_s, u"Chúc anh tuổi mới thật nhiều niềm vui và sức khỏe."_s,
                               u"Bình"_s, {}};
}

// Mean absolute difference per channel, 0-255.
double meanDifference(const QImage& a, const QImage& b)
{
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            total += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x]))
                + std::abs(qBlue(pa[x]) - qBlue(pb[x])) + std::abs(qAlpha(pa[x]) - qAlpha(pb[x]));
    }
    return total / (a.width() * a.height() * 4.0);
}

std::string templateName(BirthdayCardTemplate cardTemplate)
{
    static const std::array<const char*, 4> names{"balloons", "confetti", "cake", "minimal"};
    return names[static_cast<size_t>(cardTemplate)];
}

class CardFace : public ::testing::TestWithParam<BirthdayCardTemplate>
{
};

TEST_P(CardFace, DrawnAt360And1080LooksTheSameAndTwoRendersAreByteEqual)
{
    const QImage small = renderBirthdayCard(content(GetParam()), 360).convertToFormat(QImage::Format_ARGB32);
    const QImage large = renderBirthdayCard(content(GetParam()), 1080);
    const QImage down = large.scaled(360, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_LT(meanDifference(small, down), 6.0);
    EXPECT_EQ(encodeCardPng(large), encodeCardPng(renderBirthdayCard(content(GetParam()), 1080)));
    const QString dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    EXPECT_TRUE(large.save(dir + u"/birthday-card-"_s + QString::fromStdString(templateName(GetParam())) + u".png"_s));
    // The corners are clipped round.
    EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(large.pixel(540, 540)), 255);
}

INSTANTIATE_TEST_SUITE_P(Table, CardFace, ::testing::ValuesIn(kBirthdayCardTemplates),
                         [](const auto& info) { return templateName(info.param); });

TEST(CardFaceTest, EachTemplateHasItsOwnFixedDecoration)
{
    const QImage balloons = renderBirthdayCard(content(BirthdayCardTemplate::balloons), 360);
    const QImage confetti = renderBirthdayCard(content(BirthdayCardTemplate::confetti), 360);
    EXPECT_NE(balloons, confetti);
    CardRandom a(7);
    CardRandom b(7);
    CardRandom c(8);
    for (int i = 0; i < 50; ++i) {
        const double x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
    EXPECT_NE(CardRandom(7).next(), c.next());
}

TEST(CardFaceTest, TheCakeShowsACakeUnlessThereIsABackgroundPicture)
{
    BirthdayCardContent card = content(BirthdayCardTemplate::cake);
    EXPECT_EQ(birthdayCardEmoji(card), u"🎂"_s);
    card.background = QImage(40, 20, QImage::Format_RGB32);
    card.background.fill(Qt::darkGreen);
    EXPECT_EQ(birthdayCardEmoji(card), u"🎉"_s);
    EXPECT_EQ(birthdayCardEmoji(content(BirthdayCardTemplate::minimal)), u"🎉"_s);
    // The picture covers the square: its colour, darkened by the veil, fills the middle.
    const QImage drawn = renderBirthdayCard(card, 360);
    const QColor middle = drawn.pixelColor(10, 180);
    EXPECT_GT(middle.green(), middle.red());
}

TEST(CardFaceTest, ALongWishIsCutAfterSixLinesAndALongNameAfterTwo)
{
    QFont font;
    font.setPixelSize(15);
    const QString longWish = QString(u"Chúc mừng sinh nhật bạn thân mến "_s).repeated(20);
    const QStringList wish = birthdayCardLines(longWish, font, 300, 6);
    ASSERT_EQ(wish.size(), 6);
    EXPECT_TRUE(wish.last().endsWith(u"…"_s));
    const QStringList name = birthdayCardLines(QString(u"Nguyễn Thị Minh Khai "_s).repeated(6), font, 300, 2);
    ASSERT_EQ(name.size(), 2);
    EXPECT_TRUE(name.last().endsWith(u"…"_s));
    const QStringList shortWish = birthdayCardLines(u"Vui vẻ nhé"_s, font, 300, 6);
    EXPECT_EQ(shortWish, QStringList{u"Vui vẻ nhé"_s});
}

} // namespace
} // namespace zv::birthdays
