#include "core/matrix/server/matrix_admin_service.h"

#include "host/services/settings_preferences.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/profile_api.h"
#include "tests/core/matrix/server/admin_test_doubles.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using zv::MatrixAdminService;
using zv::test::runTask;
using zv::test::TestUser;
namespace http = zv::platform::http;

// Counts the requests that go out, by path.
class PathCounter final : public http::HttpInterceptor
{
public:
    QCoro::Task<http::HttpDecision> beforeSend(http::HttpRequest& request) override
    {
        paths.append(request.url.path());
        co_return http::HttpDecision::proceed();
    }

    int countStartingWith(const QString& prefix) const
    {
        return static_cast<int>(
            std::count_if(paths.begin(), paths.end(), [&](const QString& path) { return path.startsWith(prefix); }));
    }

    QStringList paths;
};

const QString kAdminApi = u"/_synapse/admin/v2/users/"_s;
const QString kMetadataPath = u"/account_data/im.vanu.user_metadata"_s;

// The administration service signed in as a test user of the real homeserver, with its preferences in a
// file of a temporary folder.
class AdminServiceTest : public ::testing::Test
{
protected:
    void signIn(const TestUser& user)
    {
        auto client = std::make_shared<http::HttpClient>();
        client->addInterceptor(counter_);
        session_->session = std::make_shared<matrix::Api>(client, zv::test::homeserverUrl(), user.accessToken);
        session_->ownUserId = user.userId;
    }

    std::unique_ptr<MatrixAdminService> makeService()
    {
        zv::MatrixAdminServiceDependencies deps;
        deps.session = session_;
        deps.social = social_;
        deps.contacts = std::make_shared<zv::test::SimpleContactMerger>();
        deps.preferences = preferences_;
        deps.defaultHomeserverUrl = zv::test::homeserverUrl();
        return std::make_unique<MatrixAdminService>(deps);
    }

    QTemporaryDir folder_;
    std::shared_ptr<zv::host::SettingsPreferences> preferences_ =
        std::make_shared<zv::host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    std::shared_ptr<zv::test::ApiAdminSession> session_ = std::make_shared<zv::test::ApiAdminSession>();
    std::shared_ptr<zv::test::SimpleSocialProfiles> social_ = std::make_shared<zv::test::SimpleSocialProfiles>();
    std::shared_ptr<PathCounter> counter_ = std::make_shared<PathCounter>();
};

TEST_F(AdminServiceTest, TheAdministratorRoleComesFromTheServer)
{
    const TestUser admin = runTask(zv::test::registerUser(u"admin"_s, true));
    const TestUser member = runTask(zv::test::registerUser(u"member"_s));

    auto service = makeService();
    EXPECT_FALSE(runTask(service->checkCurrentUserAdminStatus()).isSystemAdmin) << "signed out";

    signIn(admin);
    EXPECT_TRUE(runTask(service->checkCurrentUserAdminStatus()).isSystemAdmin);

    signIn(member);
    EXPECT_FALSE(runTask(service->checkCurrentUserAdminStatus()).isSystemAdmin);
    const int asked = counter_->countStartingWith(kAdminApi);
    EXPECT_FALSE(runTask(service->checkCurrentUserAdminStatus()).isSystemAdmin);
    EXPECT_EQ(counter_->countStartingWith(kAdminApi), asked) << "a refused token is not tried again";
}

TEST_F(AdminServiceTest, BlankOrMalformedIdsSendNothing)
{
    signIn(runTask(zv::test::registerUser(u"viewer"_s)));
    auto service = makeService();
    EXPECT_TRUE(runTask(service->fetchUserExtendedProfile(u"   "_s, u"Tên"_s)).empty());
    EXPECT_FALSE(runTask(service->fetchVanuProfile(u"viewer:localhost"_s)));
    EXPECT_TRUE(counter_->paths.isEmpty()) << counter_->paths.join(u' ').toStdString();
}

TEST_F(AdminServiceTest, AnAdministratorReadsAUserThroughTheAdministrationApi)
{
    const TestUser admin = runTask(zv::test::registerUser(u"admin"_s, true));
    const TestUser staff = runTask(zv::test::registerUser(u"staff"_s));
    matrix::Api staffApi(nullptr, zv::test::homeserverUrl(), staff.accessToken);
    runTask(matrix::setDisplayName(staffApi, staff.userId, u"Trần Thị Bình - NV042 - Kế toán"_s));

    signIn(admin);
    auto service = makeService();
    const auto profile = runTask(service->fetchUserExtendedProfile(staff.userId));

    EXPECT_EQ(profile.at(u"displayName"_s), u"Trần Thị Bình - NV042 - Kế toán"_s);
    EXPECT_EQ(profile.at(u"fullName"_s), u"Trần Thị Bình"_s);
    EXPECT_EQ(profile.at(u"employeeCode"_s), u"NV042"_s);
    EXPECT_EQ(profile.at(u"department"_s), u"Kế toán"_s);
    EXPECT_EQ(profile.at(u"homeserver"_s), u"localhost"_s);
    EXPECT_EQ(profile.at(u"serverRole"_s), u"Thành viên"_s);
    EXPECT_EQ(profile.at(u"accountStatus"_s), u"Đang hoạt động"_s);
    ASSERT_TRUE(profile.count(u"createdAt"_s));
    EXPECT_TRUE(QDateTime::fromString(profile.at(u"createdAt"_s), u"dd/MM/yyyy HH:mm"_s).isValid())
        << profile.at(u"createdAt"_s).toStdString();
    EXPECT_EQ(counter_->countStartingWith(kAdminApi), 1);
}

TEST_F(AdminServiceTest, AMemberIsRefusedOnceAndAskedAgainWithANewToken)
{
    const TestUser member = runTask(zv::test::registerUser(u"member"_s));
    const TestUser other = runTask(zv::test::registerUser(u"other"_s));
    signIn(member);
    auto service = makeService();

    const auto first = runTask(service->fetchUserExtendedProfile(other.userId, u"Người khác"_s));
    EXPECT_EQ(first.count(u"serverRole"_s), 0u);
    EXPECT_EQ(first.at(u"displayName"_s), other.localpart) << "the server's display name comes first";
    runTask(service->fetchUserExtendedProfile(other.userId));
    EXPECT_EQ(counter_->countStartingWith(kAdminApi), 1);

    matrix::Api login(nullptr, zv::test::homeserverUrl());
    TestUser again = member;
    again.accessToken = runTask(matrix::loginWithPassword(login, member.localpart, member.password)).accessToken;
    signIn(again);
    runTask(service->fetchUserExtendedProfile(other.userId));
    EXPECT_EQ(counter_->countStartingWith(kAdminApi), 2);
}

TEST_F(AdminServiceTest, SavedRecordsReachTheAccountDataAndTheNextProcess)
{
    const TestUser editor = runTask(zv::test::registerUser(u"editor"_s));
    signIn(editor);
    auto service = makeService();

    runTask(service->saveUserMetadataRecord(u"  "_s, {{"full_name", "x"}}));
    EXPECT_TRUE(service->records().empty()) << "a blank id saves nothing";

    runTask(service->saveUserMetadataRecord(u"@colleague:localhost"_s,
        {{"full_name", " Lê Văn Cường "}, {"company_name", "Vanu"}, {"job_title", "Kỹ sư"}}));
    ASSERT_EQ(social_->updates.size(), 1u);
    EXPECT_EQ(social_->updates[0].fullName, u"Lê Văn Cường"_s);
    EXPECT_EQ(social_->updates[0].notes, u"Kỹ sư"_s) << "notes fall back to the job title";

    matrix::Api editorApi(nullptr, zv::test::homeserverUrl(), editor.accessToken);
    const nlohmann::json stored = runTask(matrix::getAccountData(editorApi, editor.userId, u"im.vanu.user_metadata"_s));
    EXPECT_EQ(stored["updated_by"], editor.userId.toStdString());
    EXPECT_EQ(stored["users"]["@colleague:localhost"]["company_name"], "Vanu");
    EXPECT_TRUE(stored["users"]["@colleague:localhost"]["updated_at"].is_number_integer());

    // Another process: the preference copy and the account data give the record back, and a second load
    // within 300 s does not ask the server again.
    auto next = makeService();
    social_->profiles.clear();
    const auto records = runTask(next->loadAllUserMetadata());
    ASSERT_EQ(records.count(u"@colleague:localhost"_s), 1u);
    EXPECT_EQ(records.at(u"@colleague:localhost"_s)["full_name"], "Lê Văn Cường");
    const int loads = counter_->countStartingWith(u"/_matrix/client/v3/user/"_s);
    runTask(next->loadAllUserMetadata());
    EXPECT_EQ(counter_->countStartingWith(u"/_matrix/client/v3/user/"_s), loads) << counter_->paths.join(u' ').toStdString();

    const auto profile = runTask(next->fetchUserExtendedProfile(u"@colleague:localhost"_s));
    EXPECT_EQ(profile.at(u"fullName"_s), u"Lê Văn Cường"_s);
    EXPECT_EQ(profile.at(u"companyName"_s), u"Vanu"_s);
    EXPECT_EQ(profile.at(u"jobTitle"_s), u"Kỹ sư"_s);
}

} // namespace
