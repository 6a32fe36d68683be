// Power levels: the protocol's defaults, per-type levels, old string levels and room version 12 creators.
#include "platform/matrix/model/power_levels.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using matrix::PowerLevels;

namespace {

constexpr qint64 kUnlimited = PowerLevels::kUnlimited;

struct LevelCase
{
    const char* name;
    const char* content; // null: the room has no m.room.power_levels
    const char* roomVersion;
    QStringList creators;
    const char* user;
    qint64 level;
    bool canKick;
    bool canBan;
    bool canRedact;
    bool canSendName;   // m.room.name state
    bool canSendCustom; // app.custom state (state_default)
    bool canSendMessage;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}


class PowerLevelTable : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PowerLevelTable, GivesLevelsAndPermissions)
{
    const auto& c = GetParam();
    std::optional<json> content;
    if (c.content)
        content = json::parse(c.content);
    const PowerLevels levels(content, QString::fromUtf8(c.roomVersion), c.creators);
    const auto user = QString::fromUtf8(c.user);
    EXPECT_EQ(levels.userLevel(user), c.level);
    EXPECT_EQ(levels.canKick(user), c.canKick);
    EXPECT_EQ(levels.canBan(user), c.canBan);
    EXPECT_EQ(levels.canRedact(user), c.canRedact);
    EXPECT_EQ(levels.canSendState(user, u"m.room.name"_s), c.canSendName);
    EXPECT_EQ(levels.canSendState(user, u"app.custom"_s), c.canSendCustom);
    EXPECT_EQ(levels.canSend(user, u"m.room.message"_s), c.canSendMessage);
}

const QStringList kCreator{u"@creator:x"_s};

INSTANTIATE_TEST_SUITE_P(Table, PowerLevelTable, ::testing::Values(
    LevelCase{"NoEventCreatorHas100", nullptr, "10", kCreator, "@creator:x", 100, true, true, true, true, true, true},
    LevelCase{"NoEventOthersHave0AndMaySendState", nullptr, "10", kCreator, "@other:x", 0, false, false, false, true, true, true},
    LevelCase{"ListedModerator", R"({"users": {"@mod:x": 50}})", "10", kCreator, "@mod:x", 50, true, true, true, true, true, true},
    LevelCase{"UnlistedTakesUsersDefault", R"({"users": {"@mod:x": 50}, "users_default": 10})", "10", kCreator, "@u:x", 10,
              false, false, false, false, false, true},
    LevelCase{"StateDefaultIs50WhenTheEventOmitsIt", R"({"users": {"@u:x": 49}})", "10", kCreator, "@u:x", 49,
              false, false, false, false, false, true},
    LevelCase{"EventsMapOverridesStateDefault", R"({"users": {"@u:x": 20}, "events": {"m.room.name": 10}, "state_default": 30})",
              "10", kCreator, "@u:x", 20, false, false, false, true, false, true},
    LevelCase{"EventsDefaultLimitsMessages", R"({"users": {"@u:x": 5}, "events_default": 10})", "10", kCreator, "@u:x", 5,
              false, false, false, false, false, false},
    LevelCase{"KickBanRedactLevelsAreRead", R"({"users": {"@u:x": 30}, "kick": 0, "ban": 30, "redact": 31})", "10", kCreator,
              "@u:x", 30, true, true, false, false, false, true},
    LevelCase{"OldRoomsMayWriteLevelsAsStrings", R"({"users": {"@u:x": "75"}, "kick": "80"})", "1", kCreator, "@u:x", 75,
              false, true, true, true, true, true},
    LevelCase{"UnreadableLevelsFallBack", R"({"users": {"@u:x": 1e40}, "users_default": "lots", "ban": [1]})", "10", kCreator,
              "@u:x", 0, false, false, false, false, false, true},
    LevelCase{"ListedCreatorInVersion11KeepsItsListedLevel", R"({"users": {"@creator:x": 40}})", "11", kCreator,
              "@creator:x", 40, false, false, false, false, false, true},
    LevelCase{"Version12CreatorIsUnlimitedWithoutBeingListed", R"({"users": {"@creator:x": 40}, "kick": 100, "ban": 100})",
              "12", kCreator, "@creator:x", kUnlimited, true, true, true, true, true, true},
    LevelCase{"Version12OtherUserIsNotACreator", R"({"users": {}})", "12", kCreator, "@other:x", 0,
              false, false, false, false, false, true},
    LevelCase{"MalformedContentActsAsEmptyLevels", R"("garbage")", "10", kCreator, "@creator:x", 0,
              false, false, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PowerLevels, UnlimitedPowerStartsAtRoomVersion12)
{
    EXPECT_FALSE(PowerLevels::creatorsHaveUnlimitedPower(u"11"_s));
    EXPECT_FALSE(PowerLevels::creatorsHaveUnlimitedPower(u"1"_s));
    EXPECT_TRUE(PowerLevels::creatorsHaveUnlimitedPower(u"12"_s));
    EXPECT_TRUE(PowerLevels::creatorsHaveUnlimitedPower(u"13"_s));
    EXPECT_TRUE(PowerLevels::creatorsHaveUnlimitedPower(u"org.matrix.hydra.11"_s));
    EXPECT_FALSE(PowerLevels::creatorsHaveUnlimitedPower(u"org.example.custom"_s));
}

TEST(PowerLevels, LevelChangesStayAtOrBelowOwnLevelAndNeverTouchCreators)
{
    const PowerLevels levels(json::parse(R"({"users": {"@admin:x": 100, "@mod:x": 50, "@peer:x": 100}})"), u"12"_s,
                             {u"@creator:x"_s});
    EXPECT_TRUE(levels.canChangeLevelOf(u"@admin:x"_s, u"@mod:x"_s, 100));
    EXPECT_FALSE(levels.canChangeLevelOf(u"@admin:x"_s, u"@mod:x"_s, 101));
    EXPECT_FALSE(levels.canChangeLevelOf(u"@admin:x"_s, u"@peer:x"_s, 0));
    EXPECT_TRUE(levels.canChangeLevelOf(u"@admin:x"_s, u"@admin:x"_s, 0));
    EXPECT_TRUE(levels.canChangeLevelOf(u"@mod:x"_s, u"@mod:x"_s, 40)); // lowering oneself
    EXPECT_FALSE(levels.canChangeLevelOf(u"@mod:x"_s, u"@admin:x"_s, 40));
    EXPECT_FALSE(levels.canChangeLevelOf(u"@admin:x"_s, u"@creator:x"_s, 0));
}

} // namespace
