// The profile card's rules without a session: the shared-group filter and titles, the host names, and the
// contact card's fields picked from the work record and the social record.
#include "core/matrix/profiles/contact_card_fields.h"
#include "core/utils/contact_interaction_utils.h"
#include "features/contacts/user_profile_view.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {
namespace {

const QString kMe = u"@me:vanu.example"_s;
const QString kLan = u"@lan:vanu.example"_s;

TEST(SharedGroups, KeepsGroupsBothHaveJoinedInTheirOrder)
{
    const std::vector<SharedGroup> groups{
        {u"!a:x"_s, u"Dự án A"_s, {kMe, kLan}},
        {u"!b:x"_s, u"Chỉ mình tôi"_s, {kMe}},
        {u"!c:x"_s, u"Chỉ Lan"_s, {kLan}},
        {u"!d:x"_s, u"Dự án D"_s, {kLan, kMe}},
    };
    const std::vector<SharedGroup> shared = sharedGroupsFor(groups, kLan, kMe);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].roomId, u"!a:x"_s);
    EXPECT_EQ(shared[1].roomId, u"!d:x"_s);
    EXPECT_TRUE(sharedGroupsFor(groups, kLan, QString()).empty());
}

struct TitleCase
{
    const char* title;
    const char* shown;
};

class SharedGroupTitle : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(SharedGroupTitle, FallsBackForRawOrMissingNames)
{
    const SharedGroup group{u"!a:x"_s, QString::fromUtf8(GetParam().title), {}};
    EXPECT_EQ(group.safeTitle(), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Table, SharedGroupTitle, ::testing::Values(
    TitleCase{"  Nhóm thiết kế  ", "Nhóm thiết kế"}, TitleCase{"", "Nhóm trò chuyện"},
    TitleCase{"!abcdef:vanu.example", "Nhóm trò chuyện"}, TitleCase{"Empty chat", "Nhóm trò chuyện"}));

TEST(UserProfileHost, TextFormNamesTheValue)
{
    EXPECT_EQ(toString(UserProfileHost::embedded), u"UserProfileHost.embedded"_s);
    EXPECT_EQ(toString(UserProfileHost::dialog), u"UserProfileHost.dialog"_s);
    EXPECT_EQ(toString(UserProfileHost::page), u"UserProfileHost.page"_s);
}

ContactCardFields pick(const std::map<QString, QString>& identity, const json& social, const QString& shownName)
{
    const ContactInteractionFields format;
    return contactCardFields(identity, social, shownName, &format, &format,
                             [](const QString& bio) { return bio.trimmed().isEmpty() || bio.contains(u"Kết nối và chia sẻ"_s); });
}

TEST(ContactCardFields, TheWorkRecordWinsAndTheSocialRecordFillsIn)
{
    const ContactCardFields fields = pick(
        {{u"fullName"_s, u"  Nguyễn Thị Lan "_s}, {u"jobTitle"_s, u""_s}, {u"companyName"_s, u"ABC"_s},
         {u"department"_s, u"abc"_s}, {u"phone"_s, u"0901234567"_s}, {u"email"_s, u"Lan@x.vn"_s}},
        json{{"job_title", "Kỹ sư"}, {"phone", "+84 901 234 567, 0912 000 111"}, {"email", "lan@x.vn"},
             {"address", "12 Lê Lợi, Q1"}, {"location", "12 lê lợi, q1"}, {"employee_code", 1234},
             {"bio", "✨ Kết nối và chia sẻ giá trị tích cực mỗi ngày"}},
        u"Lan"_s);
    EXPECT_EQ(fields.fullName, u"Nguyễn Thị Lan"_s);
    EXPECT_EQ(fields.jobTitle, u"Kỹ sư"_s);
    EXPECT_EQ(fields.employeeCode, u"1234"_s) << "any value is read as text";
    EXPECT_TRUE(fields.company.isEmpty()) << "a company equal to the unit is shown once, as the unit";
    EXPECT_EQ(fields.department, u"abc"_s);
    EXPECT_EQ(fields.phones, (QStringList{u"0901234567"_s, u"0912 000 111"_s}));
    EXPECT_EQ(fields.emails, QStringList{u"Lan@x.vn"_s});
    EXPECT_EQ(fields.addresses, QStringList{u"12 Lê Lợi, Q1"_s});
    EXPECT_TRUE(fields.bio.isEmpty()) << "the placeholder sentence is no biography";
}

TEST(ContactCardFields, AFullNameEqualToTheShownNameIsNotRepeated)
{
    EXPECT_TRUE(pick({{u"fullName"_s, u"Lan"_s}}, json::object(), u"Lan"_s).fullName.isEmpty());
    EXPECT_EQ(pick({}, json{{"fullName", "Nguyễn Lan"}}, u"Lan"_s).fullName, u"Nguyễn Lan"_s);
}

} // namespace
} // namespace zv
