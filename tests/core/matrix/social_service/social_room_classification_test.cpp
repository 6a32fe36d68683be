// The signs that make a room social, a page or neither, each on its own, on rooms held in memory as the room
// list holds them.
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/model/room.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kLegacyFeed = u"!legacy-feed:example.org"_s;

matrix::Event stateEvent(const char* type, nlohmann::json content)
{
    static int counter = 0;
    return matrix::Event(nlohmann::json{{"type", type}, {"state_key", ""}, {"sender", "@owner:example.org"},
                             {"event_id", "$c" + std::to_string(++counter)}, {"origin_server_ts", 1000},
                             {"content", std::move(content)}},
        matrix::Event::Status::RoomState);
}

struct Sign
{
    const char* type; // a state type, or "m.tag" for the room's tags
    nlohmann::json content;
};

struct ClassificationCase
{
    const char* name;
    std::vector<Sign> signs;
    bool social;
    bool page;
    const char* roomId = "!room:example.org";

    friend void PrintTo(const ClassificationCase& c, std::ostream* os) { *os << c.name; }
};

class SocialRoomClassification : public ::testing::TestWithParam<ClassificationCase>
{
protected:
    void SetUp() override { MatrixSocialService::configure({kLegacyFeed, {}}); }
    void TearDown() override { MatrixSocialService::configure({}); }
};

TEST_P(SocialRoomClassification, TellsSocialRoomsAndPagesFromChats)
{
    const auto& c = GetParam();
    auto context = std::make_shared<matrix::RoomContext>();
    context->ownUserId = u"@me:example.org"_s;
    matrix::Room room(QString::fromUtf8(c.roomId), context);
    for (const auto& sign : c.signs) {
        if (QByteArrayView(sign.type) == "m.tag")
            room.setAccountData(u"m.tag"_s, {{"tags", sign.content}});
        else
            room.setState(stateEvent(sign.type, sign.content));
    }
    EXPECT_EQ(MatrixSocialService::isSocialRoom(room), c.social);
    EXPECT_EQ(MatrixSocialService::isSocialPageRoom(room), c.page);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialRoomClassification, ::testing::Values(
    ClassificationCase{"APlainGroupIsNeither", {{"m.room.name", {{"name", "Nhóm dự án"}}}}, false, false},
    ClassificationCase{"TheConfiguredLegacyFeedRoom", {}, true, false, "!legacy-feed:example.org"},
    ClassificationCase{"ASocialCreationType", {{"m.room.create", {{"type", "app.social.timeline"}}}}, true, false},
    ClassificationCase{"ASpaceCreationTypeIsNoSign", {{"m.room.create", {{"type", "m.space"}}}}, false, false},
    ClassificationCase{"APartitionState", {{"app.social.partition", {{"partition", "friends"}}}}, true, false},
    ClassificationCase{"OnlyTheSocialTag", {{"m.tag", {{"app.social.space", nlohmann::json::object()}}}}, true, false},
    ClassificationCase{"AnotherTagIsNoSign", {{"m.tag", {{"m.lowpriority", nlohmann::json::object()}}}}, false, false},
    ClassificationCase{"ATimelineAlias", {{"m.room.canonical_alias", {{"alias", "#Social_Timeline_lan:example.org"}}}},
        true, false},
    ClassificationCase{"AStoryAlias", {{"m.room.canonical_alias", {{"alias", "#social_story_lan:example.org"}}}}, true,
        false},
    ClassificationCase{"ATimelineAliasOnlyCountsAtTheStart",
        {{"m.room.canonical_alias", {{"alias", "#my_social_timeline_x:example.org"}}}}, false, false},
    ClassificationCase{"APublicFeedAlias", {{"m.room.canonical_alias", {{"alias", "#team_vanu_public_feed:example.org"}}}},
        true, false},
    ClassificationCase{"AVanuSocialAlias", {{"m.room.canonical_alias", {{"alias", "#vanu_social_feed:example.org"}}}},
        true, false},
    ClassificationCase{"AFeedTopic", {{"m.room.topic", {{"topic", "Kênh IM.VANU.SOCIAL.FEED"}}}}, true, false},
    ClassificationCase{"ASocialFeedTopic", {{"m.room.topic", {{"topic", "nội bộ social.feed"}}}}, true, false},
    ClassificationCase{"ATopicStartingWithTheNamespace", {{"m.room.topic", {{"topic", "app.social.wall"}}}}, true, false},
    ClassificationCase{"ATopicWithTheNamespaceInsideIsNoSign", {{"m.room.topic", {{"topic", "xem app.social.wall"}}}},
        false, false},
    ClassificationCase{"APublicWallNameWithBlanksAndCase", {{"m.room.name", {{"name", "  Bảng tin Công khai  "}}}}, true,
        false},
    ClassificationCase{"AFriendsWallName", {{"m.room.name", {{"name", "Bảng tin bạn bè"}}}}, true, false},
    ClassificationCase{"AStoryRoomName", {{"m.room.name", {{"name", "Tin 24h"}}}}, true, false},
    ClassificationCase{"ARootSpaceName", {{"m.room.name", {{"name", "Không gian mạng xã hội cá nhân"}}}}, true, false},
    ClassificationCase{"ANameHoldingTheFeedName", {{"m.room.name", {{"name", "Nhóm Vanu Social Feed 2"}}}}, true, false},
    ClassificationCase{"ANameThatOnlyStartsLikeAWallIsNoSign", {{"m.room.name", {{"name", "Tin 24h mới"}}}}, false,
        false},
    ClassificationCase{"APageCreationType", {{"m.room.create", {{"type", "app.social.page"}}}}, true, true},
    ClassificationCase{"APagePartition", {{"app.social.partition", {{"partition", "page"}}}}, true, true},
    ClassificationCase{"AStandalonePageConfig", {{"app.social.page.config", {{"is_standalone_page", true}}}}, false,
        true},
    ClassificationCase{"AStandaloneFlagAsTextIsNoPage", {{"app.social.page.config", {{"is_standalone_page", "true"}}}},
        false, false},
    ClassificationCase{"APageAlias", {{"m.room.canonical_alias", {{"alias", "#Social_Page_bakery:example.org"}}}},
        false, true}));

TEST(SocialRoomAccessState, NeedsBothJoinRulesAndHistoryVisibility)
{
    auto context = std::make_shared<matrix::RoomContext>();
    matrix::Room room(u"!wall:example.org"_s, context);
    EXPECT_FALSE(MatrixSocialService::hasLoadedAccessState(room));
    room.setState(stateEvent("m.room.join_rules", {{"join_rule", "public"}}));
    EXPECT_FALSE(MatrixSocialService::hasLoadedAccessState(room));
    room.setState(stateEvent("m.room.history_visibility", {{"history_visibility", "shared"}}));
    EXPECT_TRUE(MatrixSocialService::hasLoadedAccessState(room));
}

} // namespace
} // namespace zv
