#include "core/matrix/social/social_pages.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv;
using namespace zv::socialpages;

namespace {

std::optional<QString> toHttp(const QString& mxc)
{
    return u"https://media.example/"_s + mxc.mid(6);
}

struct RoomConfigCase
{
    const char* name;
    const char* pageConfig; // "" for none
    const char* powerLevels;
    bool joinRulePublic;
    bool isPage;
    SocialPageConfig expected;
};

class RoomSocialConfig : public ::testing::TestWithParam<RoomConfigCase> {};

TEST_P(RoomSocialConfig, ComesFromTheConfigStateThenTheLevelsAndTheJoinRule)
{
    const RoomConfigCase& c = GetParam();
    RoomConfigState state;
    if (*c.pageConfig)
        state.pageConfig = json::parse(c.pageConfig);
    state.powerLevels = json::parse(c.powerLevels);
    state.joinRulePublic = c.joinRulePublic;
    state.isPage = c.isPage;
    EXPECT_EQ(configFromRoomState(state, toHttp), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomSocialConfig,
    ::testing::Values(
        RoomConfigCase{"GroupWithPostLevel50IsAdminsOnly", "", R"({"events": {"app.social.post": 50}})", false, false,
            {u"COMMUNITY"_s, u"PRIVATE"_s, u"ADMINS_ONLY"_s, true, std::nullopt, false}},
        RoomConfigCase{"GroupWithoutLevelsIsOpen", "", "{}", true, false,
            {u"COMMUNITY"_s, u"PUBLIC"_s, u"ALL_MEMBERS"_s, true, std::nullopt, false}},
        RoomConfigCase{"ConfigStateWinsOverTheLevel", R"({"posting_mode": "ALL_MEMBERS"})",
            R"({"events": {"app.social.post": "50"}})", false, false,
            {u"COMMUNITY"_s, u"PRIVATE"_s, u"ALL_MEMBERS"_s, true, std::nullopt, false}},
        RoomConfigCase{"CommentLevelClosesComments", "", R"({"events": {"app.social.comment": "50"}})", false, true,
            {u"COMPANY"_s, u"PRIVATE"_s, u"ALL_MEMBERS"_s, false, std::nullopt, true}},
        RoomConfigCase{"ConfigFlagsWithAnMxcCover",
            R"({"category": "PROJECT", "visibility_mode": "PUBLIC", "allow_comments": false, "cover_url": "mxc://x/c"})",
            R"({"events": {"app.social.comment": 0, "app.social.post": "many"}})", false, true,
            {u"PROJECT"_s, u"PUBLIC"_s, u"ALL_MEMBERS"_s, false, u"https://media.example/x/c"_s, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageIndexConfig, DefaultsToACompanyPageForAdmins)
{
    EXPECT_EQ(configFromIndexEntry(json::object()),
        (SocialPageConfig{u"COMPANY"_s, u"PUBLIC"_s, u"ADMINS_ONLY"_s, true, std::nullopt, true}));
    EXPECT_FALSE(configFromIndexEntry(json{{"allow_comments", false}}).allowComments);
    EXPECT_TRUE(configFromIndexEntry(json{{"allow_comments", "false"}}).allowComments);
    EXPECT_EQ(SocialPageConfig(directoryPageConfig()).toJson().dump(),
        R"({"category":"COMPANY","visibility_mode":"PUBLIC","posting_mode":"ADMINS_ONLY","allow_comments":true,"is_standalone_page":true})");
}

TEST(SocialWallRights, FollowThePostingModeAndTheTwoThresholds)
{
    const SocialPageConfig admins = directoryPageConfig();
    const SocialPageConfig open = defaultConfig();
    EXPECT_FALSE(canPost(admins, 49, false));
    EXPECT_TRUE(canPost(admins, 50, true));
    EXPECT_TRUE(canPost(open, 0, false));
    EXPECT_FALSE(canPost(open, 100, true));

    SocialPageConfig closed = open;
    closed.allowComments = false;
    EXPECT_FALSE(canComment(closed, 0));
    EXPECT_TRUE(canComment(closed, 50));

    SocialPageSummary page{u"!p:x"_s, u"Trang"_s, {}, {}, 3, true, admins, 0};
    EXPECT_FALSE(page.canPost());
    page.myPowerLevel = 50;
    EXPECT_TRUE(page.canPost());
    page.isJoined = false;
    EXPECT_FALSE(page.canPost());
}

TEST(SocialPageSearch, MatchesTheNameTheTopicOrTheCategoryLabel)
{
    SocialPageConfig announcement = directoryPageConfig();
    announcement.category = u"ANNOUNCEMENT"_s;
    const SocialPageSummary page{u"!p:x"_s, u"Bản tin"_s, u"Lịch nghỉ Tết"_s, {}, 3, true, announcement, 0};
    EXPECT_TRUE(matchesQuery(page, u" thông báo "_s));
    EXPECT_TRUE(matchesQuery(page, u"TẾT"_s));
    EXPECT_TRUE(matchesQuery(page, u""_s));
    EXPECT_FALSE(matchesQuery(page, u"dự án"_s));
}

TEST(SocialPageDirectory, TellsPagesByAliasTopicOrTypeAndDropsTheMark)
{
    EXPECT_TRUE(isDirectoryPage(u"#Social_Page_hr_1:x"_s, std::nullopt, std::nullopt));
    EXPECT_TRUE(isDirectoryPage(std::nullopt, u"Tin nội bộ [PAGE]"_s, std::nullopt));
    EXPECT_TRUE(isDirectoryPage(std::nullopt, std::nullopt, u"app.social.page"_s));
    EXPECT_FALSE(isDirectoryPage(u"#general:x"_s, u"page"_s, u"m.space"_s));
    EXPECT_EQ(directoryTopic(u"[PAGE]"_s), std::nullopt);
    EXPECT_EQ(directoryTopic(u" Tin [PAGE] nội bộ "_s), u"Tin  nội bộ"_s);
}

struct SlugCase
{
    const char* name;
    const char* slug;
};

class PageSlug : public ::testing::TestWithParam<SlugCase> {};

TEST_P(PageSlug, KeepsOnlyLatinLettersAndDigits)
{
    EXPECT_EQ(pageSlug(QString::fromUtf8(GetParam().name)), QString::fromLatin1(GetParam().slug));
}

INSTANTIATE_TEST_SUITE_P(Table, PageSlug,
    ::testing::Values(SlugCase{"Phòng Nhân sự 2027", "ph_ng_nh_n_s_2027"}, SlugCase{"  HR -- Team!! ", "hr_team"},
        SlugCase{"Ưu đãi", "u_i"}, SlugCase{"Đội ngũ", "i_ng"}, SlugCase{"Ủy ban", "y_ban"},
        SlugCase{"Đồ ăn Ớt", "n_t"}, SlugCase{"Ở đó!", "qvr"}, SlugCase{"", "qvr"}));

TEST(PageAlias, EndsWithTheClocksMillisecondsModuloAHundredThousand)
{
    const MicroDateTime now = MicroDateTime::fromMicrosecondsSinceEpoch(1'798'449'312'345'678LL, true);
    EXPECT_EQ(pageAliasLocalpart(u"HR"_s, now), u"social_page_hr_12345"_s);
}

TEST(NewPageLevels, GiveTheOwnerEditorsAndPostingLevels)
{
    NewPageLevels page{u"@ann:x"_s, {u" @bob:x"_s, u"@ann:x"_s, u""_s, u"@bob:x"_s}, u"ADMINS_ONLY"_s, false, false, false};
    EXPECT_EQ(pagePowerLevels(page).dump(),
        R"({"users":{"@ann:x":100,"@bob:x":50},"users_default":0,"events":{"app.social.post":50,"app.social.comment":50,)"
        R"("m.reaction":0,"m.room.redaction":0,"m.room.message":100,"m.room.name":50,"m.room.avatar":50,"m.room.topic":50,)"
        R"("app.social.page.config":50,"app.social.partition":100},"events_default":50,"state_default":50,)"
        R"("invite":50,"kick":50,"ban":50,"redact":50})");

    page.creatorsImplicit = true;
    page.isPublic = true;
    page.postingMode = u"ALL_MEMBERS"_s;
    page.allowComments = true;
    const auto levels = pagePowerLevels(page);
    EXPECT_EQ(levels["users"].dump(), R"({"@bob:x":50})");
    EXPECT_EQ(levels["invite"], 0);
    EXPECT_EQ(levels["events"]["app.social.post"], 0);
    EXPECT_EQ(levels["events"]["app.social.comment"], 0);
}

TEST(PageSettings, ChangeOnlyThePostAndCommentLevels)
{
    const json levels = withPostingLevels(json::parse(R"({"users": {"@a:x": 100}, "events": {"m.room.name": 50,
        "app.social.post": 0}, "ban": 75})"), u"ADMINS_ONLY"_s, false);
    EXPECT_EQ(levels, json::parse(R"({"users": {"@a:x": 100}, "events": {"m.room.name": 50, "app.social.post": 50,
        "app.social.comment": 50}, "ban": 75})"));
    EXPECT_EQ(withPostingLevels(json(), u"ALL_MEMBERS"_s, true)["events"],
        json::parse(R"({"app.social.post": 0, "app.social.comment": 0})"));
}

TEST(NewPagePeople, InviteMembersThenEditorsOnceWithoutTheCreator)
{
    EXPECT_EQ(pageInvitees({u"@c:x"_s, u" "_s, u"@ann:x"_s, u"@b:x"_s}, {u"@b:x"_s, u" @d:x "_s}, u"@ann:x"_s),
        (QStringList{u"@c:x"_s, u"@b:x"_s, u"@d:x"_s}));
    EXPECT_EQ(pagePartitionContent(u"@ann:x"_s, MicroDateTime::fromMicrosecondsSinceEpoch(0, true)).dump(),
        R"({"partition":"page","owner":"@ann:x","created_at":"1970-01-01T00:00:00.000Z"})");
}

TEST(PageIndex, ReplacesTheWholeEntryKeepsTheOtherPagesAndNothingElse)
{
    const json stored = json::parse(R"({"pages": {"!a:x": {"name": "A", "created_at": "t0"},
        "!b:x": {"name": "B", "created_at": "t0", "avatar_url": "https://a/b"}}, "owner_note": "old"})");
    const SocialPageConfig config{u"PROJECT"_s, u"PRIVATE"_s, u"ALL_MEMBERS"_s, false, u"https://c/d"_s, true};
    const auto index = withPageIndexEntry(stored, u"!b:x"_s, u" Ban B "_s, u" Chủ đề "_s, config, "updated_at", u"t1"_s);
    EXPECT_EQ(index.dump(),
        R"({"pages":{"!a:x":{"created_at":"t0","name":"A"},"!b:x":{"name":"Ban B","topic":"Chủ đề",)"
        R"("category":"PROJECT","visibility_mode":"PRIVATE","posting_mode":"ALL_MEMBERS","allow_comments":false,)"
        R"("cover_url":"https://c/d","is_standalone_page":true,"updated_at":"t1"}},"updated_at":"t1"})");
    // No index, or one whose pages are not a map, starts empty.
    for (const std::optional<json>& start : {std::optional<json>(), std::optional<json>(json::parse(R"({"pages": []})"))})
        EXPECT_EQ(withPageIndexEntry(start, u"!c:x"_s, u"C"_s, {}, config, "created_at", u"t2"_s)["pages"].size(), 1u);
}

} // namespace
