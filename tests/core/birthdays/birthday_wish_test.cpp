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

TEST(DefaultWishTest, EvenAndOddDaysStartWithTheirOwnWish)
{
    EXPECT_TRUE(defaultWish(QDate(2026, 6, 4)).startsWith(u"Chúc bạn tuổi mới thật nhiều sức khoẻ"_s));
    EXPECT_TRUE(defaultWish(QDate(2026, 6, 5)).startsWith(u"Sinh nhật vui vẻ!"_s));
}

} // namespace
} // namespace zv::birthdays
