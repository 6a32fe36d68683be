#include "core/matrix/server/extended_profile_slots.h"

#include "tests/core/matrix/server/admin_test_doubles.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using zv::ExtendedProfileSlots;
using ReadOptions = ExtendedProfileSlots::ReadOptions;

class ProfileReaderTest : public ::testing::Test
{
protected:
    void read(const char* json, ReadOptions options = {})
    {
        slots_.readProfile(nlohmann::json::parse(json), options,
            [this](const nlohmann::json& fields) { return social_.normalizeExtendedProfileFields(fields); });
    }

    zv::test::SimpleSocialProfiles social_;
    ExtendedProfileSlots slots_;
};

TEST_F(ProfileReaderTest, FillsEachSlotFromTheFirstKeyWithAValue)
{
    read(R"({"displayname":"  ","displayName":"Lan","full_name":"@lan:hs","fullName":"Trần Thị Lan",
             "employee_id":"E7","Company_Name":"QVR","Dept_Name":"Kỹ thuật","position":"Kỹ sư","dob":"1990-05-01",
             "about":"Xin chào","workStatus":"online","m.tz":"Asia/Ho_Chi_Minh"})");
    EXPECT_EQ(slots_.displayName, u"Lan"_s);
    EXPECT_EQ(slots_.fullName, u"Trần Thị Lan"_s) << "a Matrix id is no full name";
    EXPECT_EQ(slots_.employeeCode, u"E7"_s);
    EXPECT_EQ(slots_.companyName, u"QVR"_s);
    EXPECT_EQ(slots_.organization, u"Kỹ thuật"_s);
    EXPECT_EQ(slots_.jobTitle, u"Kỹ sư"_s);
    EXPECT_EQ(slots_.notes, u"Kỹ sư"_s);
    EXPECT_EQ(slots_.birthday, u"1990-05-01"_s);
    EXPECT_EQ(slots_.bio, u"Xin chào"_s);
    EXPECT_EQ(slots_.workStatus, u"online"_s);
    EXPECT_EQ(slots_.timezone, u"Asia/Ho_Chi_Minh"_s);

    // A later source fills only what is still empty.
    read(R"({"displayname":"Other","website":"https://lan.example"})");
    EXPECT_EQ(slots_.displayName, u"Lan"_s);
    EXPECT_EQ(slots_.website, u"https://lan.example"_s);
}

TEST_F(ProfileReaderTest, CollectsAddressesFromEveryKeyAndLinkedIdentifier)
{
    read(R"({"email":"a@x.vn","emails":[{"address":"b@x.vn"},{"value":"c@x.vn"}," ",7],"SoDT":"0901",
             "m.phone":[{"url":"tel:0902"}],"WorkPlaceName":"Hà Nội",
             "threepids":[{"medium":"EMAIL","address":"d@x.vn"},{"medium":"msisdn","address":"84903"},
                          {"medium":"email","address":""},{"medium":"other","address":"x"}],
             "m.urls":[{"url":"https://a.vn"},"https://b.vn"]})");
    EXPECT_EQ(slots_.emails, (QStringList{u"a@x.vn"_s, u"b@x.vn"_s, u"c@x.vn"_s, u"7"_s, u"d@x.vn"_s}));
    EXPECT_EQ(slots_.phones, (QStringList{u"0901"_s, u"tel:0902"_s, u"84903"_s}));
    EXPECT_EQ(slots_.addresses, (QStringList{u"Hà Nội"_s}));
    EXPECT_EQ(slots_.website, u"https://a.vn, https://b.vn"_s) << "without website or url, the m.urls list";
}

TEST_F(ProfileReaderTest, RecordsUnknownServerFieldsButNeverBookkeepingKeys)
{
    read(R"({"displayname":"Lan","shift":"Ca sáng","badge":{"level":2},"tags":["a"],"empty":"","none":{},
             "list":[],"updated_at":123,"cover_url":"mxc://x","im.vanu.profile":{"office":"HN"}})",
        ReadOptions{.recordUnknown = true, .cacheToSocial = false});
    EXPECT_EQ(slots_.extraServerFields,
        (QStringList{u"badge: {\"level\":2}"_s, u"shift: Ca sáng"_s, u"tags: [\"a\"]"_s}));
}

TEST_F(ProfileReaderTest, NestedProfileObjectsFeedTheSocialCache)
{
    read(R"({"displayname":"Lan","im.vanu.profile":{"job_title":"Trưởng nhóm","phone":"0904","secret_note":"x"}})",
        ReadOptions{.recordUnknown = true, .cacheToSocial = false});
    EXPECT_EQ(slots_.jobTitle, u"Trưởng nhóm"_s);
    EXPECT_EQ(slots_.phones, (QStringList{u"0904"_s}));
    EXPECT_EQ(slots_.socialCacheFields.value("job_title", ""), "Trưởng nhóm");
    EXPECT_FALSE(slots_.socialCacheFields.contains("displayname")) << "the top level was not read for the cache";
    EXPECT_TRUE(slots_.extraServerFields.isEmpty()) << "nested objects record no unknown keys";
}

QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(u"dd/MM/yyyy HH:mm"_s);
}

TEST(AdminAnswerReader, ReadsRoleStatusAndCreationTime)
{
    ExtendedProfileSlots admin;
    admin.readAdminAnswer(nlohmann::json::parse(R"({"name":"@a:hs","displayname":"An","admin":1,"deactivated":false,
        "locked":true,"user_type":"null","creation_ts":1709604420,
        "external_ids":[{"auth_provider":"oidc","external_id":"123"},{"auth_provider":"","external_id":"456"},
                        {"auth_provider":"x","external_id":" "}],
        "threepids":[{"medium":"email","address":"an@x.vn"}]})"));
    EXPECT_EQ(admin.displayName, u"An"_s);
    EXPECT_EQ(admin.serverRole, u"Quản trị viên Máy chủ (Synapse Admin)"_s);
    EXPECT_EQ(admin.accountStatus, u"Đang tạm khóa"_s);
    EXPECT_TRUE(admin.userType.isEmpty());
    EXPECT_EQ(admin.externalIds, (QStringList{u"oidc: 123"_s, u"456"_s}));
    EXPECT_EQ(admin.emails, (QStringList{u"an@x.vn"_s}));
    EXPECT_EQ(admin.createdAt, localTime(1709604420000));

    ExtendedProfileSlots member;
    member.readAdminAnswer(nlohmann::json::parse(
        R"({"admin":false,"deactivated":1,"locked":true,"user_type":"bot","creation_ts":1709604420000})"));
    EXPECT_EQ(member.serverRole, u"Thành viên"_s);
    EXPECT_EQ(member.accountStatus, u"Đã vô hiệu hóa"_s);
    EXPECT_EQ(member.userType, u"bot"_s);
    EXPECT_EQ(member.createdAt, admin.createdAt) << "seconds and milliseconds give the same time";

    ExtendedProfileSlots active;
    active.readAdminAnswer(nlohmann::json::parse(R"({"creation_ts":0})"));
    EXPECT_EQ(active.accountStatus, u"Đang hoạt động"_s);
    EXPECT_TRUE(active.createdAt.isEmpty());
}

} // namespace
