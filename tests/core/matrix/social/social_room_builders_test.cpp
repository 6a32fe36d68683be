#include "core/matrix/social/social_room_builders.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv::socialrooms;

namespace {

TEST(SocialRoomCreation, ThePublicWallIsCreatedKeyByKey)
{
    EXPECT_EQ(createRoomRequest(SocialRoomKind::publicWall, u"@ann:example.org"_s, u"social_timeline_ann"_s, false).dump(),
        R"({"preset":"public_chat","visibility":"private","name":"Bảng tin Công khai","topic":"app.social.timeline.public",)"
        R"("room_alias_name":"social_timeline_ann","invite":[],"creation_content":{"type":"app.social.timeline","m.federate":true},)"
        R"("power_level_content_override":{"users":{"@ann:example.org":100},"users_default":0,"events":{"app.social.post":100,)"
        R"("app.social.comment":0,"m.room.encrypted":0,"m.reaction":0,"m.room.redaction":0,"m.room.message":100,"m.room.name":100,)"
        R"("m.room.avatar":100,"m.room.topic":100,"app.social.profile":100,"app.social.partition":100},)"
        R"("events_default":50,"state_default":100,"invite":100,"kick":100,"ban":100,"redact":100},)"
        R"("initial_state":[{"type":"m.room.history_visibility","state_key":"","content":{"history_visibility":"world_readable"}},)"
        R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"public"}},)"
        R"({"type":"m.room.guest_access","state_key":"","content":{"guest_access":"can_join"}},)"
        R"({"type":"app.social.partition","state_key":"","content":{"partition":"public","owner":"@ann:example.org","version":"1.0"}}]})");
}

TEST(SocialRoomCreation, TheFriendsWallIsEncryptedPrivateAndWithoutAlias)
{
    const auto request = createRoomRequest(SocialRoomKind::friendsWall, u"@ann:x"_s, u"ignored"_s, true);
    EXPECT_EQ(request["preset"], "private_chat");
    EXPECT_FALSE(request.contains("room_alias_name"));
    EXPECT_EQ(request["topic"], "app.social.timeline.friends");
    EXPECT_EQ(request["power_level_content_override"]["users"].dump(), "{}") << "version 12 creators are owners already";
    EXPECT_EQ(request["initial_state"][0]["content"]["history_visibility"], "shared");
    EXPECT_EQ(request["initial_state"][1].dump(),
        R"({"type":"m.room.encryption","state_key":"","content":{"algorithm":"m.megolm.v1.aes-sha2","rotation_period_ms":604800000,"rotation_period_msgs":100}})");
    EXPECT_EQ(request["initial_state"].size(), 3u);
}

TEST(SocialRoomCreation, TheStoryRoomAndTheRootSpaceHaveTheirOwnShapes)
{
    const auto story = createRoomRequest(SocialRoomKind::story, u"@ann:x"_s, u"social_story_ann"_s, false);
    EXPECT_EQ(story["name"], "Tin 24h");
    EXPECT_EQ(story["topic"], "app.social.story");
    EXPECT_EQ(story["power_level_content_override"]["events"].dump(),
        R"({"app.social.story":100,"m.reaction":0,"m.room.redaction":0,"m.room.message":100,"m.room.name":100,"m.room.avatar":100,"m.room.topic":100,"app.social.profile":100,"app.social.partition":100})");

    const auto root = createRoomRequest(SocialRoomKind::root, u"@ann:x"_s, u"ignored"_s, false);
    EXPECT_EQ(root.dump(),
        R"({"preset":"private_chat","visibility":"private","name":"Không gian Mạng xã hội Cá nhân","topic":"app.social.root",)"
        R"("invite":[],"creation_content":{"type":"app.social.root","m.federate":true},)"
        R"("initial_state":[{"type":"app.social.partition","state_key":"","content":{"partition":"root","owner":"@ann:x","version":"1.0"}}]})");
}

TEST(SocialRoomAliases, SpaceLinksGoViaTheHostAndTheSecondAliasDropsEqualsSigns)
{
    EXPECT_EQ(spaceChildContent(u"matrix.example"_s).dump(), R"({"via":["matrix.example"]})");
    EXPECT_EQ(spaceParentContent(u"matrix.example"_s).dump(), R"({"via":["matrix.example"],"canonical":true})");
    EXPECT_EQ(secondAlias(SocialRoomKind::publicWall, u"@a=b:example.org"_s, u"hs.example"_s),
        u"#social_timeline_ab:hs.example"_s);
    EXPECT_EQ(secondAlias(SocialRoomKind::story, u"@ann:x"_s, u"hs"_s), u"#social_story_ann:hs"_s);
    EXPECT_EQ(canonicalAliasContent(u"#a:x"_s, u"#a:x"_s).dump(), R"({"alias":"#a:x"})");
    EXPECT_EQ(canonicalAliasContent(u"#a:x"_s, u"#b:x"_s).dump(), R"({"alias":"#a:x","alt_aliases":["#b:x"]})");
    EXPECT_EQ(publishedRoomAliases(json::parse(R"({"alias": "#a:x", "alt_aliases": ["#b:x", 3]})")),
        (QSet<QString>{u"#a:x"_s, u"#b:x"_s}));
    EXPECT_TRUE(publishedRoomAliases(std::nullopt).isEmpty());
}

const QString kAnn = u"@ann:example.org"_s;
const QString kMallory = u"@mallory:example.org"_s;

WallFacts wall()
{
    WallFacts room;
    room.roomId = u"!wall:example.org"_s;
    room.createType = u"app.social.timeline"_s;
    room.publicFullAlias = u"#social_timeline_ann:example.org"_s;
    return room;
}

struct WallCase
{
    const char* name;
    WallFacts facts;
    bool owned;
};

WallFacts with(std::function<void(WallFacts&)> change)
{
    WallFacts room = wall();
    change(room);
    return room;
}

class OwnPersonalWall : public ::testing::TestWithParam<WallCase> {};

TEST_P(OwnPersonalWall, NeedsTheUsersOwnRecordOrTheirOwnHand)
{
    EXPECT_EQ(isOwnedPersonalTimelineRoom(GetParam().facts, kAnn), GetParam().owned);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnPersonalWall,
    ::testing::Values(
        WallCase{"RecordedInAccountData", with([](WallFacts& r) { r.recordedFriendsRoomId = r.roomId; }), true},
        WallCase{"PartitionSentByTheOwner", with([](WallFacts& r) {
            r.partition = json{{"partition", "public"}, {"owner", kAnn.toStdString()}};
            r.partitionSenderId = kAnn;
        }), true},
        WallCase{"PartitionClaimingAnnSentByAnother", with([](WallFacts& r) {
            r.partition = json{{"partition", "public"}, {"owner", kAnn.toStdString()}};
            r.partitionSenderId = kMallory;
            r.creatorId = kMallory;
        }), false},
        WallCase{"AliasSquattedByAnother", with([](WallFacts& r) {
            r.canonicalAlias = u"#Social_Timeline_Ann:example.org"_s;
            r.creatorId = kMallory;
        }), false},
        WallCase{"AliasOfARoomAnnCreated", with([](WallFacts& r) {
            r.canonicalAlias = u"#Social_Timeline_Ann:example.org"_s;
            r.creatorId = kAnn;
        }), true},
        WallCase{"StoryPartition", with([](WallFacts& r) {
            r.partition = json{{"partition", "story"}, {"owner", kAnn.toStdString()}};
            r.partitionSenderId = kAnn;
        }), false},
        WallCase{"StoryAlias", with([](WallFacts& r) {
            r.canonicalAlias = u"#social_story_ann:example.org"_s;
            r.recordedPublicRoomId = r.roomId;
        }), false},
        WallCase{"CompanyFeed", with([](WallFacts& r) {
            r.legacyCompanyFeedRoomId = r.roomId;
            r.recordedPublicRoomId = r.roomId;
        }), false},
        WallCase{"Page", with([](WallFacts& r) {
            r.isPage = true;
            r.recordedPublicRoomId = r.roomId;
        }), false},
        WallCase{"RootSpace", with([](WallFacts& r) {
            r.createType = u"app.social.root"_s;
            r.creatorId = kAnn;
        }), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
