#include "core/matrix/social/social_governance.h"

#include "core/matrix/social/social_ids.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv;

namespace {

const MicroDateTime kGovernanceNow = *MicroDateTime::fromIso8601String(u"2026-12-28T09:00:00.000Z"_s);
const QString kAdmin = u"@admin:example.org"_s;

json action(const char* name, const char* actor, json payload = json::object())
{
    payload["action"] = name;
    payload["actor_id"] = actor;
    payload["timestamp"] = "2026-12-28T08:00:00.000Z";
    return payload;
}

struct UntrustedCase
{
    const char* name;
    json record;
    bool banned;
};

class UntrustedAdminActions : public ::testing::TestWithParam<UntrustedCase> {};

TEST_P(UntrustedAdminActions, TakeEffectOnlyFromAnAdministrator)
{
    SocialGovernanceStore store({kAdmin});
    store.applyAdminActionPayload(GetParam().record, false, kGovernanceNow);
    EXPECT_EQ(store.bannedSocialUsers().contains(u"@bob:example.org"_s), GetParam().banned);
    EXPECT_EQ(store.actionLog().size(), GetParam().banned ? 1u : 0u) << "an ignored action is not logged";
}

INSTANTIATE_TEST_SUITE_P(Table, UntrustedAdminActions,
    ::testing::Values(UntrustedCase{"ConfiguredAdmin",
                          action("ban_social_user", "@admin:example.org", {{"target_user_id", "@bob:example.org"}}), true},
        UntrustedCase{"NotAnAdmin", action("ban_social_user", "@eve:example.org", {{"target_user_id", "@bob:example.org"}}),
            false},
        UntrustedCase{"NoActor", action("ban_social_user", "", {{"target_user_id", "@bob:example.org"}}), false},
        UntrustedCase{"BanningYourself", action("ban_social_user", "@bob:example.org",
                                             {{"target_user_id", "@bob:example.org"}}),
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocialGovernance, AUserMayUpdateOnlyTheirOwnProfile)
{
    SocialGovernanceStore store;
    QStringList told;
    store.setProfileActionListener([&told](const QString& userId, const json&) { told.append(userId); });
    store.applyAdminActionPayload(action("update_user_profile", "@bob:x",
                                      {{"target_user_id", " @bob:x "}, {"profile", {{"fullName", "Bob Trần"}}}}),
        false, kGovernanceNow);
    store.applyAdminActionPayload(action("update_user_profile", "@bob:x",
                                      {{"target_user_id", "@ann:x"}, {"profile", {{"fullName", "Không phải"}}}}),
        false, kGovernanceNow);
    ASSERT_TRUE(store.extendedUserProfile(u"@bob:x"_s));
    EXPECT_EQ((*store.extendedUserProfile(u"@bob:x"_s))["full_name"], "Bob Trần");
    EXPECT_EQ((*store.extendedUserProfile(u"@bob:x"_s))["updated_at"], "2026-12-28T08:00:00.000Z");
    EXPECT_FALSE(store.extendedUserProfile(u"@ann:x"_s));
    EXPECT_EQ(told, QStringList{u"@bob:x"_s});
}

TEST(SocialGovernance, RevocationBeatsConfigurationUntilAGrant)
{
    SocialGovernanceStore store({kAdmin, u"@root:x"_s});
    json own = json{{"revoked_admins", json::array({"@root:x"})}, {"system_admins", json::array({"@helper:x"})}};
    store.setOwnGovernanceReader([&own]() -> std::optional<json> { return own; });
    EXPECT_TRUE(store.isAuthorizedSocialAdmin(u"@helper:x"_s)) << "granted in the own governance data";
    EXPECT_TRUE(store.isAuthorizedSocialAdmin(u"@root:x"_s)) << "configured, and the store knows no revocation yet";
    store.mergeSnapshot(own);
    EXPECT_FALSE(store.isAuthorizedSocialAdmin(u" @root:x "_s)) << "configured but revoked";
    EXPECT_FALSE(store.isAuthorizedSocialAdmin(u""_s));

    store.applyAdminActionPayload(action("revoke_admin", "@admin:example.org", {{"target_user_id", "@admin:example.org"}}),
        true, kGovernanceNow);
    EXPECT_FALSE(store.isAuthorizedSocialAdmin(kAdmin));
    EXPECT_TRUE(store.isDefaultAdminIdentifier(kAdmin));
    store.applyAdminActionPayload(action("grant_admin", "@root2:x", {{"target_user_id", "@admin:example.org"}}), true, kGovernanceNow);
    EXPECT_TRUE(store.isAuthorizedSocialAdmin(kAdmin));
}

TEST(SocialGovernance, TheSameActionTwiceIsLoggedOnce)
{
    SocialGovernanceStore store({kAdmin});
    json takedown = action("takedown", "@admin:example.org", {{"id", "adm_1"}, {"target_id", "$post"}, {"item_type", "POST"}});
    store.applyAdminActionPayload(takedown, false, kGovernanceNow);
    store.applyAdminActionPayload(takedown, false, kGovernanceNow);
    EXPECT_EQ(store.actionLog().size(), 1u);
    EXPECT_TRUE(store.takenDownIds().contains(u"$post"_s));
    EXPECT_EQ((*store.takedownDetails(u"$post"_s))["item_type"], "POST");
    store.applyAdminActionPayload(action("restore", "@admin:example.org", {{"target_id", "$post"}}), false, kGovernanceNow);
    EXPECT_FALSE(store.takenDownIds().contains(u"$post"_s));
    EXPECT_EQ(store.actionLog().size(), 2u);
    EXPECT_EQ(store.actionLog().front()["id"], "restore_2026-12-28T08:00:00.000Z");
}

TEST(SocialGovernance, AResolutionByPostIdMarksEveryReportOfThePost)
{
    SocialGovernanceStore store({kAdmin});
    store.addModerationReport(json{{"id", "rpt_1"}, {"post_id", "$p"}, {"status", "PENDING"}});
    store.addModerationReport(json{{"id", "rpt_2"}, {"post_id", "$p"}, {"status", "PENDING"}});
    store.addModerationReport(json{{"id", "rpt_3"}, {"post_id", "$other"}, {"status", "PENDING"}});
    store.applyAdminActionPayload(action("resolve_report", "@admin:example.org", {{"post_id", "$p"}}), false, kGovernanceNow);
    EXPECT_EQ((*store.moderationReport(u"rpt_1"_s))["status"], "RESOLVED");
    EXPECT_EQ((*store.moderationReport(u"rpt_2"_s))["resolved_by"], "@admin:example.org");
    EXPECT_EQ((*store.moderationReport(u"rpt_3"_s))["status"], "PENDING");
    EXPECT_TRUE(store.resolvedReports().isEmpty());
}

TEST(SocialGovernance, AnActionEventNamingAnotherActorThanItsSenderIsIgnored)
{
    SocialGovernanceStore store({kAdmin});
    const json forged = json{{"app.social.admin.action",
        {{"action", "ban_social_user"}, {"actor_id", "@admin:example.org"}, {"target_user_id", "@bob:x"}}}};
    store.applyAdminActionEvent(forged, u"@eve:x"_s, u"t"_s, kGovernanceNow);
    EXPECT_TRUE(store.bannedSocialUsers().isEmpty());
    const json bare = json{{"app.social.admin.action", {{"action", "ban_social_user"}, {"target_user_id", "@bob:x"}}}};
    store.applyAdminActionEvent(bare, kAdmin, u"t"_s, kGovernanceNow);
    EXPECT_TRUE(store.bannedSocialUsers().contains(u"@bob:x"_s));
}

TEST(SocialGovernance, SnapshotsOnlyAddAndReplaceButRevokedAdminsLeave)
{
    SocialGovernanceStore store({kAdmin});
    store.applyAdminActionPayload(action("ban_social_user", "@admin:example.org", {{"target_user_id", "@bob:x"}}), true, kGovernanceNow);
    store.mergeSnapshot(json::parse(R"({"banned_social_users": ["@carl:x"], "system_admins": ["@h:x", "@r:x"],
        "revoked_admins": ["@r:x"], "takedown_ids": "not a list", "enterprise_policies": {"allow_stories_24h": false},
        "user_profiles": {"@d:x": {"full_name": "Dũng"}}})"));
    EXPECT_TRUE(store.bannedSocialUsers().contains(u"@bob:x"_s));
    EXPECT_TRUE(store.bannedSocialUsers().contains(u"@carl:x"_s));
    EXPECT_TRUE(store.systemAdmins().contains(u"@h:x"_s));
    EXPECT_FALSE(store.systemAdmins().contains(u"@r:x"_s));
    EXPECT_EQ(store.enterprisePolicies()["allow_stories_24h"], false);
    EXPECT_EQ(store.enterprisePolicies()["allow_feed_comments"], true);
    EXPECT_EQ((*store.extendedUserProfile(u"@d:x"_s))["fullName"], "Dũng");
}

TEST(SocialGovernanceSnapshots, TheRoomCarriesSixtyProfilesAndTheAccountDataAllWithACappedLog)
{
    SocialGovernanceStore store({kAdmin});
    for (int i = 0; i < 61; ++i)
        store.mergeExtendedUserProfile(u"@u%1:x"_s.arg(i), json{{"full_name", "Người " + std::to_string(i)}});
    const json room = store.roomSnapshot(kAdmin, kGovernanceNow);
    EXPECT_EQ(room["user_profiles"].size(), 60u);
    EXPECT_FALSE(room["user_profiles"].contains("@u60:x"));
    EXPECT_FALSE(room.contains("audit_logs"));
    EXPECT_EQ(room["updated_by"], "@admin:example.org");

    json storedLogs = json::array();
    for (int i = 0; i < 150; ++i)
        storedLogs.push_back(json{{"id", "old" + std::to_string(i)}});
    storedLogs.push_back("not a record");
    const json record = SocialGovernanceStore::buildActionRecord(u"takedown"_s, json{{"target_id", "$p"}}, kAdmin,
        u"Admin"_s, u"Gỡ bài"_s, kGovernanceNow);
    const json account = store.accountSnapshot(json{{"audit_logs", storedLogs}, {"kept", 1}}, record, kGovernanceNow);
    EXPECT_EQ(account["user_profiles"].size(), 61u);
    EXPECT_EQ(account["audit_logs"].size(), 150u);
    EXPECT_EQ(account["audit_logs"][0], record);
    EXPECT_EQ(account["audit_logs"][149]["id"], "old148");
    EXPECT_EQ(account["kept"], 1);
    EXPECT_EQ(record["id"], "adm_1798448400000_" + std::to_string(socialTextHash(u"takedown"_s)));
    EXPECT_EQ(record["target_id"], "$p");
}

TEST(ModerationReports, OnePerPostAndReasonAtMostAHundredNewestFirst)
{
    const auto report = [](const char* postId, const char* reason) {
        return json::parse(buildModerationReport(QString::fromUtf8(postId), QString::fromUtf8(reason), u"@r:x"_s,
            u"R"_s, kGovernanceNow).dump());
    };
    json stored = withModerationReport(json{{"other", true}}, report(" $p ", "spam "), kGovernanceNow);
    EXPECT_FALSE(stored.contains("other"));
    stored = withModerationReport(stored, report("$p", "spam"), kGovernanceNow);
    EXPECT_EQ(stored["reports"].size(), 1u);
    stored = withModerationReport(stored, report("$p", "lừa đảo"), kGovernanceNow);
    ASSERT_EQ(stored["reports"].size(), 2u);
    EXPECT_EQ(stored["reports"][0]["reason"], "lừa đảo");
    EXPECT_EQ(stored["reports"][1]["post_id"], "$p");
    EXPECT_TRUE(QString::fromStdString(stored["reports"][0]["id"]).startsWith(u"rpt_1798448400000_"_s));

    for (int i = 0; i < 99; ++i)
        stored = withModerationReport(stored, report(("$q" + std::to_string(i)).c_str(), "spam"), kGovernanceNow);
    ASSERT_EQ(stored["reports"].size(), 100u);
    EXPECT_EQ(stored["reports"][99]["reason"], "lừa đảo") << "the oldest, spam on $p, was dropped";
    EXPECT_EQ(stored["reports"][0]["post_id"], "$q98");

    try {
        buildModerationReport(u"$p"_s, u"  "_s, u"@r:x"_s, u"R"_s, kGovernanceNow);
        FAIL() << "an empty reason is refused";
    } catch (const SocialDeletionException& refusal) {
        EXPECT_EQ(refusal.message(), u"Thiếu thông tin bài viết hoặc lý do báo cáo."_s);
        EXPECT_EQ(refusal.code(), SocialDeletionErrorCode::unknown);
    }
}

} // namespace
