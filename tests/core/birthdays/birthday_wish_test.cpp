#include "core/birthdays/birthday_wish.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::birthdays {
namespace {

struct CleanCase
{
    const char* name;
    QString answer;
    QString expected;
};

class WishCleanup : public ::testing::TestWithParam<CleanCase>
{
};

TEST_P(WishCleanup, DropsTheQuotesAroundTheAnswer)
{
    EXPECT_EQ(cleanWish(GetParam().answer), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WishCleanup,
    ::testing::Values(CleanCase{"Plain", u"  Chúc bạn vui!  "_s, u"Chúc bạn vui!"_s},
                      CleanCase{"Straight", u"\"Chúc bạn vui!\""_s, u"Chúc bạn vui!"_s},
                      CleanCase{"Curly", u"“Chúc bạn vui!”"_s, u"Chúc bạn vui!"_s},
                      CleanCase{"Runs", u" \"“Chúc\"” "_s, u"Chúc"_s},
                      CleanCase{"QuotesInside", u"Chúc \"bạn\" vui"_s, u"Chúc \"bạn\" vui"_s},
                      CleanCase{"OnlyQuotes", u"\"\"”"_s, u""_s},
                      CleanCase{"SpaceInsideQuotes", u"\"  Chúc  \""_s, u"Chúc"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WishPromptTest, TheToneGoesIntoTheSystemMessage)
{
    for (const BirthdayWishTone tone : {BirthdayWishTone::formal, BirthdayWishTone::warm, BirthdayWishTone::playful}) {
        const auto messages = birthdayWishPrompt(tone);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].role, u"system"_s);
        EXPECT_TRUE(messages[0].content.startsWith(
            u"Bạn viết lời chúc mừng sinh nhật bằng tiếng Việt cho một đồng nghiệp trong công ty. Giọng "_s
            + wishToneDescription(tone) + u". Gọi người nhận là \"bạn\""_s));
        EXPECT_TRUE(messages[0].content.endsWith(u"Chỉ trả về lời chúc."_s));
        EXPECT_EQ(messages[1].role, u"user"_s);
        EXPECT_EQ(messages[1].content, u"Viết một lời chúc mới."_s);
    }
    EXPECT_EQ(wishToneLabel(BirthdayWishTone::warm), u"Thân mật"_s);
}

TEST(CardPromptTest, CarriesTheDecorationTheTextsAndASignatureOnlyWhenOneIsGiven)
{
    const QString head = u"Thiết kế một tấm thiệp chúc mừng sinh nhật đẹp, trang trí bánh kem sinh nhật với nến, ánh sáng "
                         u"ấm áp, bố cục cân đối, chất lượng cao, hình vuông. In chữ RÕ RÀNG, CHÍNH TẢ CHUẨN, TIẾNG VIỆT "
                         u"CÓ DẤU ĐẦY ĐỦ. Trên thiệp chỉ có đúng các dòng chữ sau: Dòng tiêu đề lớn ở giữa: \"Chúc mừng "
                         u"sinh nhật\". Tên người nhận: \" Bình \". Lời chúc: \"Vui nhé!\". "_s;
    // The name goes in as given; the wish and the signature trimmed.
    EXPECT_EQ(aiCardPrompt(BirthdayCardTemplate::cake, u" Bình "_s, u"  Vui nhé! "_s, u"  "_s),
              head + u"Không thêm bất kỳ chữ nào khác."_s);
    EXPECT_EQ(aiCardPrompt(BirthdayCardTemplate::cake, u" Bình "_s, u"Vui nhé!"_s, u" An "_s),
              head + u"Ký tên cuối thiệp: \"An\". Không thêm bất kỳ chữ nào khác."_s);
    EXPECT_TRUE(aiCardPrompt(BirthdayCardTemplate::minimal, u"B"_s, u"W"_s, {})
                    .contains(u"trang trí phong cách tối giản thanh lịch, tông trắng và vàng, bố cục"_s));
    EXPECT_EQ(birthdayBackgroundDescription(BirthdayCardTemplate::confetti),
              u"Nền thiệp sinh nhật pháo giấy lấp lánh trên nền tím, không có chữ"_s);
}

TEST(DefaultWishTest, EvenAndOddDaysStartWithTheirOwnWish)
{
    EXPECT_TRUE(defaultWish(QDate(2026, 6, 4)).startsWith(u"Chúc bạn tuổi mới thật nhiều sức khoẻ"_s));
    EXPECT_TRUE(defaultWish(QDate(2026, 6, 5)).startsWith(u"Sinh nhật vui vẻ!"_s));
}

} // namespace
} // namespace zv::birthdays
