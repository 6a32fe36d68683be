#include "core/matrix/social/social_profile_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv;
using namespace zv::socialprofile;

namespace {

TEST(SocialProfileMerge, LaterLayersWinButContactFieldsAreMerged)
{
    const json merged = mergeProfileLayers({
        json{{"email", "An@X.vn"}, {"phone", "0912345678"}, {"full_name", "An"}, {"bio", "Cũ"}},
        json{},
        json{{"email", "an@x.vn; an2@x.vn"}, {"phone", "+84 912 345 678"}, {"full_name", "  "}, {"bio", "Mới"},
            {"address", "1 Lê Lợi"}},
    });
    EXPECT_EQ(merged["email"], "An@X.vn, an2@x.vn");
    EXPECT_EQ(merged["emails"].dump(), R"(["An@X.vn","an2@x.vn"])");
    EXPECT_EQ(merged["phone"], "0912345678");
    EXPECT_EQ(merged["full_name"], "An") << "a blank value never replaces";
    EXPECT_EQ(merged["bio"], "Mới");
    EXPECT_EQ(merged["address"], "1 Lê Lợi");
    EXPECT_TRUE(mergeProfileLayers({json{}, json{{"bio", " "}}}).empty());
}

TEST(SocialProfilePublication, AChangeOfUpdatedAtAloneIsNoChange)
{
    const json published{{"full_name", "An"}, {"updated_at", "2026-12-01T00:00:00.000"}, {"tags", {1, 2}}};
    EXPECT_TRUE(isPublishedProfileUnchanged(published,
        json{{"full_name", "An"}, {"updated_at", "2026-12-28T00:00:00.000"}, {"tags", {1, 2}}}));
    EXPECT_FALSE(isPublishedProfileUnchanged(published, json{{"full_name", "An"}, {"tags", {2, 1}}}));
    EXPECT_FALSE(isPublishedProfileUnchanged(std::nullopt, json{{"full_name", "An"}}));
}

TEST(SocialProfileBirthday, HiddenByTheBooleanOrTheTextTrueAndThenNotPublished)
{
    EXPECT_TRUE(birthdayHiddenIn(json{{"birthday_hidden", true}}));
    EXPECT_TRUE(birthdayHiddenIn(json{{"birthday_hidden", "true"}}));
    EXPECT_FALSE(birthdayHiddenIn(json{{"birthday_hidden", "TRUE"}}));
    EXPECT_FALSE(birthdayHiddenIn(json{{"birthday_hidden", 1}}));
    EXPECT_FALSE(birthdayHiddenIn(std::nullopt));
    EXPECT_EQ(withBirthdayPrivacy(json{{"birthday", "1990-05-01"}, {"birthday_hidden", true}}).dump(),
        R"({"birthday_hidden":true})");
    EXPECT_EQ(withBirthdayPrivacy(json{{"birthday", "1990-05-01"}}).dump(), R"({"birthday":"1990-05-01"})");
}

struct DisplayPartsCase
{
    const char* name;
    const char* displayName;
    const char* fullName;
    const char* code;
    const char* department;
};

class EmployeeDisplayName : public ::testing::TestWithParam<DisplayPartsCase> {};

TEST_P(EmployeeDisplayName, SplitsAtTheDashes)
{
    const DisplayPartsCase& c = GetParam();
    const EmployeeDisplayParts parts = parseEmployeeDisplayParts(QString::fromUtf8(c.displayName), u"@lan:x"_s);
    EXPECT_EQ(parts.fullName, QString::fromUtf8(c.fullName));
    EXPECT_EQ(parts.employeeCode, QString::fromUtf8(c.code));
    EXPECT_EQ(parts.department, QString::fromUtf8(c.department));
}

INSTANTIATE_TEST_SUITE_P(Table, EmployeeDisplayName,
    ::testing::Values(DisplayPartsCase{"FourParts", "Lan - NV01 - Kỹ thuật - Hà Nội", "Lan", "NV01", "Kỹ thuật - Hà Nội"},
        DisplayPartsCase{"TwoParts", "Lan-NV01", "Lan", "NV01", ""},
        DisplayPartsCase{"NoDash", " Nguyễn Lan ", "Nguyễn Lan", "", ""},
        DisplayPartsCase{"RawIdFallsBackToTheUserId", "@lan:x", "lan", "", ""},
        DisplayPartsCase{"Empty", "", "lan", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmployeeDisplayName, IsComposedFromTheNamePartCodeAndDepartment)
{
    EXPECT_EQ(composeEmployeeDisplayName(u" Kỹ thuật "_s, u"NV01"_s, u"Lan - NV09 - Cũ"_s), u"Lan - NV01 - Kỹ thuật"_s);
    EXPECT_EQ(composeEmployeeDisplayName(QString(), QString(), u"Lan"_s), u"Lan"_s);
    EXPECT_EQ(composeEmployeeDisplayName(u"KT"_s, u"NV01"_s, u" "_s), QString());
}

TEST(ContactAndEmployeeCard, HasItsFourteenKeysFilledFromTheProfileAndTheDisplayName)
{
    const ordered_json card = contactAndEmployeeInfo(
        json{{"displayname", "Lan - NV01 - Kỹ thuật"}, {"notes", "Kỹ sư"}, {"location", "Hà Nội"}, {"work_status", " Họp "}},
        u"ignored"_s, u"@lan:x"_s);
    EXPECT_EQ(card.dump(),
        R"({"fullName":"Lan","displayName":"Lan - NV01 - Kỹ thuật","employeeCode":"NV01","companyName":"",)"
        R"("department":"Kỹ thuật","jobTitle":"Kỹ sư","birthday":"","email":"","phone":"","address":"Hà Nội",)"
        R"("notes":"Kỹ sư","website":"","bio":"","workStatus":"Họp"})");
    EXPECT_EQ(contactAndEmployeeInfo(json::object(), u"Bình"_s, u"@b:x"_s)["fullName"], "Bình");
}

TEST(SocialProfileThreepids, JoinTheAccountsAddressesWithoutRepeats)
{
    const json profile = withThreepids(json{{"email", "an@x.vn"}},
        json::parse(R"([{"medium": "email", "address": "AN@x.vn"}, {"medium": " Email ", "address": "b@x.vn"},
            {"medium": "msisdn", "address": "84912345678"}, {"medium": "fax", "address": "1"}, {"medium": "tel"}])"));
    EXPECT_EQ(profile["email"], "an@x.vn, b@x.vn");
    EXPECT_EQ(profile["phone"], "84912345678");
}

TEST(ProfileLikes, CountTheViewerOnce)
{
    EXPECT_EQ(profileLikesCount({u"@a:x"_s}, json{{"liked_by", {"@me:x", "@b:x", "@a:x"}}}, true, u"@me:x"_s), 3);
    EXPECT_EQ(profileLikesCount({}, json::object(), false, u"@me:x"_s), 0);
}

TEST(FullContactSave, WritesEveryFieldTrimmedIntoBothObjects)
{
    const MicroDateTime now = MicroDateTime::fromMicrosecondsSinceEpoch(1'798'449'300'123'000LL, true);
    ContactProfileInput input{u" 1 Lê Lợi "_s, u""_s, u"QVR"_s, u"Kỹ thuật"_s, u""_s, u"lan@x.vn"_s, u"NV01"_s,
        u"Lan"_s, u""_s, u"Ghi chú"_s, u"0912"_s, u""_s, std::nullopt};
    const json profile = savedSocialProfile(json{{"sso_key", "kept"}}, json{{"bio", "Giữ"}}, input, u"Lan - NV01"_s, now);
    EXPECT_EQ(profile["address"], "1 Lê Lợi");
    EXPECT_EQ(profile["birthday"], "");
    EXPECT_EQ(profile["department"], "Kỹ thuật");
    EXPECT_EQ(profile["organization"], "Kỹ thuật");
    EXPECT_EQ(profile["displayname"], "Lan - NV01");
    EXPECT_EQ(profile["bio"], "Giữ") << "no bio given keeps the current one";
    EXPECT_EQ(profile["sso_key"], "kept");
    EXPECT_EQ(profile["updated_at"], "2026-12-28T09:15:00.123Z");

    const json metadata = savedUserMetadata(json{{"users", {{"@b:x", {{"full_name", "B"}}}}}}, u"@lan:x"_s, input,
        u"Lan - NV01"_s, now);
    EXPECT_EQ(metadata["users"]["@b:x"]["full_name"], "B");
    EXPECT_EQ(metadata["users"]["@lan:x"]["address"], "1 Lê Lợi");
    EXPECT_FALSE(metadata["users"]["@lan:x"].contains("bio"));
    EXPECT_EQ(metadata["users"]["@lan:x"]["updated_at"], 1798449300123);
    EXPECT_EQ(metadata["updated_by"], "@lan:x");
}

} // namespace
