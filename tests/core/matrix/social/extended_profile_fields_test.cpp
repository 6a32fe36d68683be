#include "core/matrix/social/extended_profile_fields.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace zv;

namespace {

const std::string kPlaceholder = kPlaceholderBioSentence;

TEST(ExtendedProfileFields, CanonicalKeysComeFromTheFirstAliasThatHoldsText)
{
    const json normal = normalizeExtendedProfileFields(json::parse(R"({
        " displayName ": "ignored: the key is trimmed", "display_name": "  An  ",
        "fullname": "Nguyễn An", "staff_id": 42, "Company_Name": "QVR", "Dept_Name": "Kỹ thuật",
        "Name_Role": "Kỹ sư", "dob": "1990-05-01", "url": "https://an.example", "about": "Xin chào",
        "workStatus": "Đang họp", "coverUrl": "mxc://x/c", "publicRoomId": "!w:x", "empty": "  ", "gone": null,
        "liked_by": ["@b:x"]})"));
    EXPECT_EQ(normal["displayname"], "An");
    EXPECT_EQ(normal["full_name"], "Nguyễn An");
    EXPECT_EQ(normal["fullName"], "Nguyễn An");
    EXPECT_EQ(normal["employee_code"], "42");
    EXPECT_EQ(normal["companyName"], "QVR");
    EXPECT_EQ(normal["organization"], "Kỹ thuật");
    EXPECT_EQ(normal["department"], "Kỹ thuật");
    EXPECT_EQ(normal["jobTitle"], "Kỹ sư");
    EXPECT_EQ(normal["notes"], "Kỹ sư");
    EXPECT_EQ(normal["birthday"], "1990-05-01");
    EXPECT_EQ(normal["website"], "https://an.example");
    EXPECT_EQ(normal["bio"], "Xin chào");
    EXPECT_EQ(normal["work_status"], "Đang họp");
    EXPECT_EQ(normal["cover_url"], "mxc://x/c");
    EXPECT_EQ(normal["public_room_id"], "!w:x");
    EXPECT_EQ(normal["displayName"], "ignored: the key is trimmed");
    EXPECT_EQ(normal["liked_by"], json::parse(R"(["@b:x"])"));
    EXPECT_FALSE(normal.contains("empty"));
    EXPECT_FALSE(normal.contains("gone"));
}

TEST(ExtendedProfileFields, AFullNameThatIsAMatrixIdIsSkippedButADisplayNameIsKept)
{
    const json normal = normalizeExtendedProfileFields(
        json{{"full_name", "@an:x"}, {"name", "An"}, {"displayname", "@an:x"}});
    EXPECT_EQ(normal["full_name"], "An");
    EXPECT_EQ(normal["displayname"], "@an:x");
}

TEST(ExtendedProfileFields, APlaceholderBioIsNoBioEvenWithAnotherAliasSet)
{
    EXPECT_FALSE(normalizeExtendedProfileFields(json{{"bio", "  " + kPlaceholder + "!"}, {"about", "Thật"}})
                     .contains("bio"));
    EXPECT_FALSE(normalizeExtendedProfileFields(json{{"description", kPlaceholder}}).contains("bio"));
    EXPECT_TRUE(isPlaceholderBio(QString::fromUtf8("  ")));
    EXPECT_TRUE(isPlaceholderBio(std::nullopt));
    EXPECT_FALSE(isPlaceholderBio(QString::fromUtf8("Kết nối")));
}

TEST(ExtendedProfileFields, ContactFieldsMergeEverySourceIntoTheJoinedAndTheListForm)
{
    const json normal = normalizeExtendedProfileFields(json::parse(R"({
        "email": "an@x.vn; AN@x.vn", "emails": [{"address": "an2@x.vn"}, {"value": "an@x.vn"}, 7],
        "m.email": "an3@x.vn", "phone": "0912345678", "SoDT": "+84 912 345 678", "tel": [{"url": "tel:1900"}],
        "address": "1 Lê Lợi, Q1", "location": "Hà Nội; 1 lê lợi, q1", "work_place": {"address": "ignored"}})"));
    EXPECT_EQ(normal["email"], "an@x.vn, an2@x.vn, 7, an3@x.vn");
    EXPECT_EQ(normal["emails"], json::parse(R"(["an@x.vn", "an2@x.vn", "7", "an3@x.vn"])"));
    EXPECT_EQ(normal["phone"], "0912345678, tel:1900");
    EXPECT_EQ(normal["phones"], json::parse(R"(["0912345678", "tel:1900"])"));
    EXPECT_EQ(normal["address"], "1 Lê Lợi, Q1; Hà Nội");
    EXPECT_EQ(normal["addresses"], json::parse(R"(["1 Lê Lợi, Q1", "Hà Nội"])"));
    EXPECT_TRUE(normalizeExtendedProfileFields(json::array()).empty());
}

} // namespace
