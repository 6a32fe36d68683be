// Governance publication and moderation reports against the local homeserver: what an administrator's action
// writes (account data, the company feed room's announcement and state), how another account reads those
// announcements back (actor and sender, administrators, own profiles, revocation and a later grant), and the
// reports a user files.
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/core/matrix/social_service/account_data_faults.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using json = nlohmann::json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString text(const json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

class GovernanceSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin_ = runTask(test::registerUser(u"gov-admin"_s));
        member_ = runTask(test::registerUser(u"gov-member"_s));
        adminClient_ = clients_.open(&admin_, failWrites_);
        memberClient_ = clients_.open(&member_);
        matrix::CreateRoomOptions feed;
        feed.name = u"Bảng tin công ty"_s;
        feed.preset = matrix::RoomPreset::PublicChat;
        feedId_ = runTask(matrix::createRoom(adminClient_->api(), feed));
        runTask(matrix::joinRoom(memberClient_->api(), feedId_));
        configureAdmins({admin_.userId});
        sync();
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    // The services read the configured administrators when they are made.
    void configureAdmins(const QStringList& admins)
    {
        MatrixSocialService::configure({feedId_, admins});
        adminService_ = std::make_unique<MatrixSocialService>([this] { return adminClient_; });
        memberService_ = std::make_unique<MatrixSocialService>([this] { return memberClient_; });
    }

    void sync()
    {
        runTask(adminClient_->oneShotSync(30s));
        runTask(memberClient_->oneShotSync(30s));
    }

    std::optional<json> serverCopy(matrix::Client* client, const char* type)
    {
        try {
            return runTask(matrix::getAccountData(client->api(), client->userId(), QString::fromLatin1(type)));
        } catch (const matrix::MatrixException& error) {
            if (error.status() == 404)
                return std::nullopt;
            throw;
        }
    }

    // The feed room's events of the type, newest first.
    std::vector<json> feedEvents(const char* type)
    {
        matrix::MessagesQuery query;
        query.limit = 50;
        query.filter = {{"types", {type}}};
        return runTask(matrix::getMessages(adminClient_->api(), feedId_, query)).chunk;
    }

    // What a reader of the feed room does with each announcement it finds, oldest first.
    void readAnnouncements(MatrixSocialService& reader)
    {
        auto events = feedEvents("app.social.admin.action");
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            reader.applyAdminActionEvent(it->at("content"), text(it->at("sender")),
                QDateTime::fromMSecsSinceEpoch(it->at("origin_server_ts").get<qint64>()).toString(Qt::ISODateWithMs));
        }
    }

    void publish(MatrixSocialService& service, const QString& action, json payload, const QString& summary = {})
    {
        runTask(service.publishAdminGovernanceAction(action, std::move(payload), summary));
    }

    test::SignedInClients clients_;
    test::FaultServer faults_;
    std::shared_ptr<test::AccountDataWriteFaults> failWrites_ =
        std::make_shared<test::AccountDataWriteFaults>(faults_, u"im.vanu.social.admin_governance"_s);
    test::TestUser admin_;
    test::TestUser member_;
    matrix::Client* adminClient_ = nullptr;
    matrix::Client* memberClient_ = nullptr;
    QString feedId_;
    std::unique_ptr<MatrixSocialService> adminService_;
    std::unique_ptr<MatrixSocialService> memberService_;
};

TEST_F(GovernanceSynapse, AnAdministratorsTakedownIsSnapshottedAnnouncedMirroredAndReadBackByAnotherAccount)
{
    // An earlier snapshot with a full log and a key of another client's.
    runTask(adminService_->mutateAccountData(u"im.vanu.social.admin_governance"_s, [](const std::optional<json>&) {
        nlohmann::ordered_json stored{{"custom", 7}};
        stored["audit_logs"] = json::array();
        for (int i = 0; i < 160; ++i)
            stored["audit_logs"].push_back({{"id", "adm_old_" + std::to_string(i)}});
        stored["audit_logs"].push_back("not a record");
        return stored;
    }));

    const QString summary = u"Gỡ POST ($post1) của người dùng • Lý do: Quản trị viên gỡ trực tiếp từ Bảng tin"_s;
    publish(*adminService_, u"takedown"_s,
        {{"target_id", "$post1"}, {"item_type", "POST"}, {"room_id", utf8(feedId_)},
            {"reason", "Quản trị viên gỡ trực tiếp từ Bảng tin"}},
        summary);
    EXPECT_TRUE(adminService_->governance().takenDownIds().contains(u"$post1"_s));

    const auto snapshot = serverCopy(adminClient_, "im.vanu.social.admin_governance");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->at("custom"), 7);
    EXPECT_EQ(snapshot->at("takedown_ids"), json::array({"$post1"}));
    const json& log = snapshot->at("audit_logs");
    ASSERT_EQ(log.size(), 150U);
    EXPECT_EQ(log[0].at("action"), "takedown");
    EXPECT_EQ(log[0].at("actor_id"), utf8(admin_.userId));
    EXPECT_TRUE(text(log[0].at("id")).startsWith(u"adm_"_s));
    EXPECT_EQ(log[1].at("id"), "adm_old_0");
    EXPECT_TRUE(snapshot->contains("updated_at"));

    const auto announcements = feedEvents("app.social.admin.action");
    ASSERT_EQ(announcements.size(), 1U);
    const json& content = announcements[0].at("content");
    EXPECT_EQ(content.at("msgtype"), "m.notice");
    EXPECT_EQ(text(content.at("body")), u"[ADMIN_GOVERNANCE] "_s + summary);
    EXPECT_EQ(content.at("app.social.admin.action").at("target_id"), "$post1");
    EXPECT_EQ(content.at("target_id"), "$post1");

    const json config = runTask(matrix::getStateEvent(adminClient_->api(), feedId_, u"app.social.admin.config"_s));
    EXPECT_EQ(config.at("takedown_ids"), json::array({"$post1"}));
    EXPECT_EQ(config.at("updated_by"), utf8(admin_.userId));
    EXPECT_FALSE(config.contains("audit_logs"));

    ASSERT_FALSE(memberService_->governance().takenDownIds().contains(u"$post1"_s));
    readAnnouncements(*memberService_);
    EXPECT_TRUE(memberService_->governance().takenDownIds().contains(u"$post1"_s));
    // Read twice, logged once.
    readAnnouncements(*memberService_);
    EXPECT_EQ(memberService_->governance().actionLog().size(), 1U);
}

TEST_F(GovernanceSynapse, AnnouncementsTakeEffectOnlyFromAnAdministratorActingAsThemselvesOrAUserEditingTheirOwnProfile)
{
    // A member without the power to set the room's governance state still announces; its own store applies it.
    publish(*memberService_, u"ban_social_user"_s, {{"target_user_id", "@banned-by-member:localhost"}});
    EXPECT_TRUE(memberService_->globalBannedSocialUsers().contains(u"@banned-by-member:localhost"_s));
    EXPECT_THROW(runTask(matrix::getStateEvent(adminClient_->api(), feedId_, u"app.social.admin.config"_s)),
        matrix::MatrixException);

    // A member naming the administrator as the actor.
    nlohmann::ordered_json spoofed{{"msgtype", "m.notice"}, {"body", "[ADMIN_GOVERNANCE] x"},
        {"app.social.admin.action",
            {{"id", "adm_spoof"}, {"action", "ban_social_user"}, {"actor_id", utf8(admin_.userId)},
                {"target_user_id", "@banned-by-spoof:localhost"}}}};
    runTask(matrix::sendEvent(memberClient_->api(), feedId_, u"app.social.admin.action"_s, u"spoof-1"_s, spoofed));

    // The member's own profile and someone else's.
    publish(*memberService_, u"update_user_profile"_s,
        {{"target_user_id", utf8(member_.userId)}, {"profile", {{"full_name", "Trần Thị Lan"}}}});
    publish(*memberService_, u"update_user_profile"_s,
        {{"target_user_id", "@someone-else:localhost"}, {"profile", {{"full_name", "Kẻ Mạo Danh"}}}});
    // The administrator's own action.
    publish(*adminService_, u"ban_social_user"_s, {{"target_user_id", "@banned-by-admin:localhost"}});

    auto reader = std::make_unique<MatrixSocialService>([this] { return adminClient_; });
    readAnnouncements(*reader);
    const auto& banned = reader->globalBannedSocialUsers();
    EXPECT_FALSE(banned.contains(u"@banned-by-member:localhost"_s));
    EXPECT_FALSE(banned.contains(u"@banned-by-spoof:localhost"_s));
    EXPECT_TRUE(banned.contains(u"@banned-by-admin:localhost"_s));
    const auto own = reader->globalUserExtendedProfile(member_.userId);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->at("full_name"), "Trần Thị Lan");
    EXPECT_FALSE(reader->globalUserExtendedProfile(u"@someone-else:localhost"_s));
    // Only the administrator's ban and the own profile edit were logged.
    EXPECT_EQ(reader->governance().actionLog().size(), 2U);
}

TEST_F(GovernanceSynapse, ARevokedConfiguredAdministratorIsNoAdministratorUntilAGrant)
{
    configureAdmins({admin_.userId, member_.userId});
    ASSERT_TRUE(adminService_->isAuthorizedSocialAdmin(member_.userId));

    publish(*adminService_, u"revoke_admin"_s, {{"target_user_id", utf8(member_.userId)}});
    EXPECT_FALSE(adminService_->isAuthorizedSocialAdmin(member_.userId));
    readAnnouncements(*memberService_);
    EXPECT_FALSE(memberService_->isAuthorizedSocialAdmin(member_.userId));

    auto snapshot = serverCopy(adminClient_, "im.vanu.social.admin_governance");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->at("revoked_admins"), json::array({utf8(member_.userId)}));

    publish(*adminService_, u"grant_admin"_s, {{"target_user_id", utf8(member_.userId)}});
    EXPECT_TRUE(adminService_->isAuthorizedSocialAdmin(member_.userId));
    snapshot = serverCopy(adminClient_, "im.vanu.social.admin_governance");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->at("revoked_admins"), json::array());
    EXPECT_EQ(snapshot->at("system_admins"), json::array({utf8(member_.userId)}));

    auto reader = std::make_unique<MatrixSocialService>([this] { return memberClient_; });
    readAnnouncements(*reader);
    EXPECT_TRUE(reader->isAuthorizedSocialAdmin(member_.userId));
}

TEST_F(GovernanceSynapse, AFailedSnapshotWriteReachesThePublisherWhoseStoreKeepsTheActionAndNothingIsAnnounced)
{
    failWrites_->fail = true;
    EXPECT_THROW(publish(*adminService_, u"ban_social_user"_s, {{"target_user_id", "@kept:localhost"}}),
        matrix::MatrixException);
    EXPECT_TRUE(adminService_->globalBannedSocialUsers().contains(u"@kept:localhost"_s));
    EXPECT_TRUE(feedEvents("app.social.admin.action").empty());

    // The next publication carries the kept action too.
    failWrites_->fail = false;
    publish(*adminService_, u"ban_social_user"_s, {{"target_user_id", "@next:localhost"}});
    const auto snapshot = serverCopy(adminClient_, "im.vanu.social.admin_governance");
    ASSERT_TRUE(snapshot);
    const json& banned = snapshot->at("banned_social_users");
    EXPECT_NE(std::find(banned.begin(), banned.end(), "@kept:localhost"), banned.end());
    EXPECT_NE(std::find(banned.begin(), banned.end(), "@next:localhost"), banned.end());
}

TEST_F(GovernanceSynapse, AResolutionByPostIdIsPublishedWithoutAReportId)
{
    publish(*adminService_, u"resolve_report"_s, {{"post_id", "$reported"}, {"resolution", "DISMISSED"}});
    publish(*adminService_, u"resolve_report"_s, {{"report_id", "rpt_1_2"}});

    const auto snapshot = serverCopy(adminClient_, "im.vanu.social.admin_governance");
    ASSERT_TRUE(snapshot);
    const json& resolved = snapshot->at("resolved_reports");
    ASSERT_EQ(resolved.size(), 1U);
    EXPECT_EQ(resolved.at("rpt_1_2").at("status"), "RESOLVED");
    EXPECT_EQ(resolved.at("rpt_1_2").at("resolved_by"), utf8(admin_.userId));
    EXPECT_FALSE(resolved.at("rpt_1_2").contains("post_id"));
}

TEST_F(GovernanceSynapse, AReportIsWrittenOncePerPostAndReasonAndAnnouncedInTheFeedRoom)
{
    runTask(memberService_->submitModerationReport(u" $post9 "_s, u" Spam "_s));
    runTask(memberService_->submitModerationReport(u"$post9"_s, u"Spam"_s));
    runTask(memberService_->submitModerationReport(u"$post9"_s, u"Lừa đảo"_s));

    const auto stored = serverCopy(memberClient_, "im.vanu.social.moderation_reports");
    ASSERT_TRUE(stored);
    const json& reports = stored->at("reports");
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].at("reason"), "Lừa đảo");
    EXPECT_EQ(reports[1].at("reason"), "Spam");
    EXPECT_EQ(reports[1].at("post_id"), "$post9");
    EXPECT_EQ(reports[1].at("reporter_id"), utf8(member_.userId));
    EXPECT_EQ(reports[1].at("status"), "PENDING");
    EXPECT_TRUE(text(reports[1].at("id")).startsWith(u"rpt_"_s));
    EXPECT_EQ(stored->size(), 2U);

    // The announcements go out in the background.
    std::vector<json> announced;
    for (int attempt = 0; attempt < 100 && announced.size() < 3; ++attempt) {
        QEventLoop wait;
        QTimer::singleShot(50ms, &wait, &QEventLoop::quit);
        wait.exec();
        announced = feedEvents("im.vanu.moderation.report");
    }
    ASSERT_EQ(announced.size(), 3U);
    const json& newest = announced[0].at("content");
    EXPECT_EQ(newest.at("body"), "[MODERATION_REPORT] $post9: Lừa đảo");
    EXPECT_EQ(newest.at("im.vanu.moderation.report").at("post_id"), "$post9");
    EXPECT_EQ(announced[0].at("sender"), utf8(member_.userId));
}

TEST_F(GovernanceSynapse, AReportWithoutPostOrReasonIsRefusedBeforeAnythingIsWritten)
{
    for (const auto& [postId, reason] : {std::pair{u" "_s, u"Spam"_s}, std::pair{u"$post"_s, u"  "_s}}) {
        try {
            runTask(memberService_->submitModerationReport(postId, reason));
            ADD_FAILURE() << "accepted";
        } catch (const SocialDeletionException& refusal) {
            EXPECT_EQ(refusal.code(), SocialDeletionErrorCode::unknown);
            EXPECT_EQ(refusal.message(), u"Thiếu thông tin bài viết hoặc lý do báo cáo."_s);
        }
    }
    EXPECT_FALSE(serverCopy(memberClient_, "im.vanu.social.moderation_reports"));

    MatrixSocialService signedOut([] { return static_cast<matrix::Client*>(nullptr); });
    try {
        runTask(signedOut.submitModerationReport(u"$post"_s, u"Spam"_s));
        ADD_FAILURE() << "accepted";
    } catch (const SocialDeletionException& refusal) {
        EXPECT_EQ(refusal.code(), SocialDeletionErrorCode::unauthenticated);
    }
}

} // namespace
} // namespace zv
