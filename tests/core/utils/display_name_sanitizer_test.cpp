#include "core/utils/display_name_sanitizer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using zv::DisplayNameSanitizer;

std::optional<QString> optionalText(std::optional<const char*> text)
{
    return text ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
}

struct RawCase {
    const char* name;
    std::optional<const char*> displayName;
    bool rejected;
};

class RawOrInvalidName : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawOrInvalidName, RejectsNamesThatMustNotBeShown)
{
    EXPECT_EQ(DisplayNameSanitizer::isRawOrInvalid(optionalText(GetParam().displayName)), GetParam().rejected);
}

INSTANTIATE_TEST_SUITE_P(Table, RawOrInvalidName,
    ::testing::Values(RawCase{"None", std::nullopt, true}, RawCase{"Blank", "   ", true},
        RawCase{"LoadingPlaceholder", "Loading...", true}, RawCase{"VietnamesePlaceholder", " Phòng trống ", true},
        RawCase{"GroupWith", "Group with Lan", true}, RawCase{"UserId", "@user.a:server", true},
        RawCase{"RoomId", "!abc:server", true}, RawCase{"Alias", "#general:server", true},
        RawCase{"QuotedPrintable", "Lan=20Anh", true}, RawCase{"QuotedPrintableWithBlank", "Lan =3D Anh", true},
        RawCase{"NameWithBlank", "Nguyen Van A", false}, RawCase{"BlankBeatsColon", "Team: Sales", false},
        RawCase{"EqualsSign", "a=b", true}, RawCase{"Colon", "lan:server", true},
        RawCase{"GeneratedToken", "xkcdpqrstvwxyzbcdfghjklm", true},
        RawCase{"TokenWithAVowel", "xkcdpqrstvwxyzbcdfghjklA", false},
        RawCase{"ShortTokenWithoutVowels", "xkcdpqrstvwxyzbcdfghjkl", false},
        RawCase{"LongNameWithAccents", "Nguyễn_Thị_Phương_Thảo_ABC", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayNameSanitizer, CleansMatrixIdsToTheirLocalPart)
{
    EXPECT_EQ(DisplayNameSanitizer::cleanMatrixId(u"@user.a:server"_s), u"user.a"_s);
    EXPECT_EQ(DisplayNameSanitizer::cleanMatrixId(u""_s), u"Thành viên"_s);
    EXPECT_EQ(DisplayNameSanitizer::cleanMatrixId(std::nullopt, u"Ẩn danh"_s), u"Ẩn danh"_s);
    EXPECT_EQ(DisplayNameSanitizer::cleanMatrixId(u"@xkcdpqrstvwxyzbcdfghjklm:server"_s), u"Thành viên"_s);
}

TEST(DisplayNameSanitizer, FallsBackForUnusableNamesAndTrimsTheOthers)
{
    EXPECT_EQ(DisplayNameSanitizer::sanitizeRoomName(u"  Phòng trống "_s), u"Nhóm trò chuyện"_s);
    EXPECT_EQ(DisplayNameSanitizer::sanitizeRoomName(u" Dự án A "_s), u"Dự án A"_s);
    EXPECT_EQ(DisplayNameSanitizer::sanitizeUserName(u" Lan "_s), u"Lan"_s);
    EXPECT_EQ(DisplayNameSanitizer::sanitizeUserName(std::nullopt), u"Thành viên"_s);
}

} // namespace
