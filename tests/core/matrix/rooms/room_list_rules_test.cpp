// The room list's rules on rooms held in memory: which rooms are direct chats and who their peer is, which
// of two direct rooms with one peer keeps the row, and the push-rule cache.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_room_directory.h"
#include "platform/matrix/model/room.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kViewer = u"@me:example.org"_s;

matrix::Event stateEvent(const QString& type, const QString& stateKey, nlohmann::json content,
    const QString& sender = u"@creator:example.org"_s)
{
    static int counter = 0;
    return matrix::Event(nlohmann::json{{"type", type.toStdString()}, {"state_key", stateKey.toStdString()},
                             {"sender", sender.toStdString()}, {"event_id", "$s" + std::to_string(++counter)},
                             {"origin_server_ts", 1000}, {"content", std::move(content)}},
        matrix::Event::Status::RoomState);
}

class RoomListRules : public ::testing::Test
{
protected:
    std::shared_ptr<matrix::Room> room(const QString& id = u"!room:example.org"_s)
    {
        return std::make_shared<matrix::Room>(id, context_);
    }

    static void summary(matrix::Room& room, std::optional<qint64> joined, std::optional<qint64> invited,
        QStringList heroes)
    {
        matrix::RoomUpdate update;
        update.roomId = room.id();
        update.membership = room.membership();
        update.joinedMemberCount = joined;
        update.invitedMemberCount = invited;
        update.heroes = std::move(heroes);
        room.applyUpdate(update);
    }

    std::shared_ptr<matrix::RoomContext> context_ = [] {
        auto context = std::make_shared<matrix::RoomContext>();
        context->ownUserId = kViewer;
        return context;
    }();
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl service_{matrix_};
};

// -- direct chats --

struct DirectCase
{
    const char* name;
    std::optional<qint64> joined;
    std::optional<qint64> invited;
    QStringList heroes;
    bool listedInDirect = false;
    // state type -> content
    std::vector<std::pair<const char*, nlohmann::json>> state;
    bool createdHereAsGroup = false;
    bool expected = false;

    friend void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }
};

class DirectChatTest : public RoomListRules, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectChatTest, DecidesFromCountsDirectDataAndGroupSigns)
{
    const auto& c = GetParam();
    auto r = room();
    if (c.joined || c.invited || !c.heroes.isEmpty())
        summary(*r, c.joined, c.invited, c.heroes);
    if (c.listedInDirect)
        r->setDirectUserId(u"@peer:example.org"_s);
    for (const auto& [type, content] : c.state)
        r->setState(stateEvent(QString::fromUtf8(type), QString(), content));
    if (c.createdHereAsGroup)
        service_.rememberCreatedRoom(r->id(), true);
    EXPECT_EQ(service_.isDirectChatRoom(*r), c.expected);
}

const QStringList kOneHero{u"@peer:example.org"_s};

INSTANTIATE_TEST_SUITE_P(Table, DirectChatTest, ::testing::Values(
    DirectCase{"TwoMembersOneHeroNoSignsIsDirectWithoutDirectData", 2, std::nullopt, kOneHero, false, {}, false, true},
    DirectCase{"TheSameRoomWithATopicIsAGroup", 2, std::nullopt, kOneHero, false,
        {{"m.room.topic", {{"topic", "Kế hoạch"}}}}, false, false},
    DirectCase{"ASocialFeedTopicIsNoGroupSign", 2, std::nullopt, kOneHero, false,
        {{"m.room.topic", {{"topic", "im.vanu.social.feed"}}}}, false, true},
    DirectCase{"ThreeMembersAreNeverDirectEvenWhenListed", 2, 1, kOneHero, true, {}, false, false},
    DirectCase{"ListedTwoMemberRoomWithGroupSignsIsStillDirect", 2, std::nullopt, kOneHero, true,
        {{"m.room.canonical_alias", {{"alias", "#team:example.org"}}}}, false, true},
    DirectCase{"WithoutCountsOnlyTheDirectDataDecides", std::nullopt, std::nullopt, {}, true, {}, false, true},
    DirectCase{"WithoutCountsAndUnlistedIsAGroup", std::nullopt, std::nullopt, {}, false, {}, false, false},
    DirectCase{"ANameWithJoinRulesIsAGroupSign", 2, std::nullopt, kOneHero, false,
        {{"m.room.name", {{"name", "Nhóm A"}}}, {"m.room.join_rules", {{"join_rule", "invite"}}}}, false, false},
    DirectCase{"ANameThatIsARoomIdIsNoGroupSign", 2, std::nullopt, kOneHero, false,
        {{"m.room.name", {{"name", "!abc:example.org"}}}, {"m.room.join_rules", {{"join_rule", "invite"}}}},
        false, true},
    DirectCase{"APublicJoinRuleIsAGroupSign", 2, std::nullopt, kOneHero, false,
        {{"m.room.join_rules", {{"join_rule", "public"}}}}, false, false},
    DirectCase{"ARoomCreatedHereAsAGroupIsNeverDirect", 2, std::nullopt, kOneHero, true, {}, true, false},
    DirectCase{"ASpaceIsNeverDirect", 2, std::nullopt, kOneHero, true,
        {{"m.room.create", {{"type", "m.space"}}}}, false, false}));

// -- peers --

TEST_F(RoomListRules, TheInviterIsThePeerOfAnInviteWithoutDirectData)
{
    auto r = room();
    r->setMembership(matrix::Membership::Invite);
    r->setInviteState({stateEvent(u"m.room.member"_s, kViewer, {{"membership", "invite"}}, u"@inviter:example.org"_s)});
    EXPECT_EQ(service_.getOtherUserIdInRoom(*r, kViewer), u"@inviter:example.org"_s);
    r->setDirectUserId(u"@listed:example.org"_s);
    EXPECT_EQ(service_.getOtherUserIdInRoom(*r, kViewer), u"@listed:example.org"_s);
}

TEST_F(RoomListRules, UnusableHeroesAndTheViewerAreSkipped)
{
    auto r = room();
    summary(*r, 2, 0, {u"@"_s, kViewer, u" @peer:example.org "_s});
    EXPECT_EQ(service_.getOtherUserIdInRoom(*r, kViewer), u"@peer:example.org"_s);
}

TEST_F(RoomListRules, OnlyTheFirstOtherParticipantIsLookedAt)
{
    auto r = room();
    r->setState(stateEvent(u"m.room.member"_s, kViewer, {{"membership", "join"}}));
    r->setState(stateEvent(u"m.room.member"_s, u"@other:example.org"_s, {{"membership", "join"}}));
    EXPECT_EQ(service_.getOtherUserIdInRoom(*r, kViewer), u"@other:example.org"_s);
    EXPECT_EQ(service_.getOtherUserIdInRoom(*room(u"!empty:example.org"_s), kViewer), std::nullopt);
}

TEST_F(RoomListRules, SenderIdentityOfAMemberWhoLeftKeepsTheNameOfThePreviousContent)
{
    auto r = room();
    auto leave = nlohmann::json{{"type", "m.room.member"}, {"state_key", "@gone:example.org"},
        {"sender", "@gone:example.org"}, {"event_id", "$leave"}, {"origin_server_ts", 5},
        {"content", {{"membership", "leave"}}},
        {"unsigned", {{"prev_content", {{"membership", "join"}, {"displayname", "Trần Văn Gone"}}}}}};
    r->setState(matrix::Event(leave, matrix::Event::Status::RoomState));
    const auto identity = service_.resolveSenderIdentity(*r, u"@gone:example.org"_s);
    EXPECT_EQ(identity.displayName, u"Trần Văn Gone"_s);
    EXPECT_EQ(identity.statusLabel, u"Đã rời phòng"_s);
    EXPECT_TRUE(identity.isInactive);

    const auto nobody = service_.resolveSenderIdentity(*r, u"  "_s);
    EXPECT_EQ(nobody.displayName, u"Thành viên"_s);
    EXPECT_FALSE(nobody.isInactive);
}

// -- the social network's rooms and users --

class LockedUsers final : public SocialRoomDirectory
{
public:
    bool isSocialRoom(const matrix::Room& room) const override { return room.id() == u"!feed:example.org"_s; }
    const QSet<QString>& globalDeactivatedUsers() const override { return deactivated; }
    const QSet<QString>& globalBannedSocialUsers() const override { return banned; }
    std::optional<nlohmann::json> globalUserExtendedProfile(const QString& userId) const override
    {
        if (userId == u"@profiled:example.org"_s)
            return nlohmann::json{{"full_name", "Lê Thị Hồ Sơ"}, {"avatar_url", "mxc://example.org/face"}};
        return std::nullopt;
    }
    std::optional<nlohmann::json> globalDeactivatedUserDetails(const QString&) const override { return std::nullopt; }

    QSet<QString> deactivated{u"@locked:example.org"_s};
    QSet<QString> banned;
};

TEST_F(RoomListRules, ALockedUserIsLabelledLockedEvenWhileJoinedAndSocialProfilesNameUsers)
{
    RoomServiceNeighbours neighbours;
    neighbours.social = std::make_shared<LockedUsers>();
    MatrixRoomServiceImpl service(matrix_, neighbours);
    auto r = room();
    r->setState(stateEvent(u"m.room.member"_s, u"@locked:example.org"_s,
        {{"membership", "join"}, {"displayname", "Người Bị Khóa"}}));
    const auto locked = service.resolveSenderIdentity(*r, u"@locked:example.org"_s);
    EXPECT_EQ(locked.statusLabel, u"Đã khóa"_s);
    EXPECT_TRUE(locked.isInactive);
    EXPECT_EQ(locked.displayName, u"Người Bị Khóa"_s);

    const auto profiled = service.resolveSenderIdentity(*r, u"@profiled:example.org"_s);
    EXPECT_EQ(profiled.displayName, u"Lê Thị Hồ Sơ"_s);
    EXPECT_EQ(profiled.avatarUrl, u"mxc://example.org/face"_s);
    EXPECT_FALSE(profiled.isInactive);
}

TEST_F(RoomListRules, SocialRoomsFeedTopicsAndFeedNamesCountAsSocialFeedRooms)
{
    RoomServiceNeighbours neighbours;
    neighbours.social = std::make_shared<LockedUsers>();
    MatrixRoomServiceImpl service(matrix_, neighbours);
    auto feed = room(u"!feed:example.org"_s);
    EXPECT_TRUE(service.isSocialFeedRoom(*feed));
    auto topic = room(u"!topic:example.org"_s);
    topic->setState(stateEvent(u"m.room.topic"_s, QString(), {{"topic", "Kênh Social.FEED nội bộ"}}));
    EXPECT_TRUE(service.computeIsSocialFeedRoom(*topic));
    auto named = room(u"!named:example.org"_s);
    named->setState(stateEvent(u"m.room.name"_s, QString(), {{"name", " Bảng tin Vanu Social "}}));
    EXPECT_TRUE(service.computeIsSocialFeedRoom(*named));
    EXPECT_FALSE(service.computeIsSocialFeedRoom(*room(u"!plain:example.org"_s)));
}

// A room without name or alias is named after its heroes, members of the same name told apart by their user ids;
// the feed names count in such a name as it reads.
TEST_F(RoomListRules, ComposedNamesCountAsFeedNamesAsTheyRead)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<QString, QString>> members; // user id, display name
        QStringList heroes;
        bool direct;
        bool feed;
    };
    const QString a = u"@a:example.org"_s;
    const QString b = u"@b:example.org"_s;
    const QString spaced = u"@vanu social feed:example.org"_s;
    const std::vector<Case> cases{
        {"AHeroNamedAfterTheFeed", {{a, u"Vanu Social Feed"_s}}, {a}, false, true},
        {"HeroesOfOneNameToldApart", {{a, u"Dadu Vu"_s}, {b, u"Dadu Vu"_s}}, {a, b}, false, true},
        {"NamesThatOnlyMeetAcrossHeroes", {{a, u"Vanu Social"_s}, {b, u"Feed"_s}}, {a, b}, false, false},
        {"AnIdThatTellsApartHoldsTheFeedName", {{spaced, u"Bob"_s}, {b, u"Bob"_s}}, {spaced}, false, true},
        {"ADirectChatStartingWithTheName", {{a, u"Dadu Vu"_s}}, {a}, true, false},
        {"PlainHeroes", {{a, u"Alice"_s}, {b, u"Alice"_s}}, {a}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto composed = room(u"!composed-%1:example.org"_s.arg(QString::fromUtf8(c.name)));
        composed->setState(stateEvent(u"m.room.member"_s, kViewer, {{"membership", "join"}}, kViewer));
        for (const auto& [userId, name] : c.members) {
            composed->setState(stateEvent(u"m.room.member"_s, userId,
                {{"membership", "join"}, {"displayname", name.toStdString()}}, userId));
        }
        summary(*composed, qint64(c.members.size()) + 1, 0, c.heroes);
        if (c.direct)
            composed->setDirectUserId(a);
        EXPECT_EQ(service_.computeIsSocialFeedRoom(*composed), c.feed) << composed->displayName().toStdString();
    }
}

// -- one row per peer --

struct PeerRowCase
{
    const char* name;
    bool candidateJoined, keptJoined;
    bool candidateUnread, keptUnread;
    qint64 candidateMinute, keptMinute;
    bool replaces;

    friend void PrintTo(const PeerRowCase& c, std::ostream* os) { *os << c.name; }
};

class DirectPeerRow : public ::testing::TestWithParam<PeerRowCase> {};

RoomInfo peerRecord(bool joined, bool unread, qint64 minute)
{
    RoomInfo room;
    room.isDirect = true;
    room.membership = joined ? matrix::Membership::Join : matrix::Membership::Invite;
    room.unreadCount = unread ? 1 : 0;
    room.lastActivityTime = QDateTime::fromMSecsSinceEpoch(minute * 60'000);
    return room;
}

TEST_P(DirectPeerRow, KeepsOneRowByJoinedThenUnreadThenLaterActivity)
{
    const auto& c = GetParam();
    EXPECT_EQ(MatrixRoomServiceImpl::replacesDirectPeerRow(peerRecord(c.candidateJoined, c.candidateUnread,
                  c.candidateMinute), peerRecord(c.keptJoined, c.keptUnread, c.keptMinute)),
        c.replaces);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectPeerRow, ::testing::Values(
    PeerRowCase{"JoinedBeatsAnInviteEvenWhenOlderAndRead", true, false, false, true, 1, 9, true},
    PeerRowCase{"AnInviteNeverReplacesAJoinedRoom", false, true, true, false, 9, 1, false},
    PeerRowCase{"UnreadBeatsReadEvenWhenOlder", true, true, true, false, 1, 9, true},
    PeerRowCase{"ReadNeverReplacesUnread", true, true, false, true, 9, 1, false},
    PeerRowCase{"LaterActivityWinsWhenJoinedAndUnreadAgree", true, true, false, false, 5, 4, true},
    PeerRowCase{"AFullTieKeepsTheRoomMetFirst", true, true, true, true, 5, 5, false}));

// -- push rules --

// The viewer's own level on a room's row: the creators of room version 12 and later hold unlimited power,
// the highest level of all (an admin), whatever m.room.power_levels says of them.
struct OwnLevelCase
{
    const char* name;
    const char* roomVersion;
    const char* creator;
    nlohmann::json additionalCreators;
    nlohmann::json users; // m.room.power_levels users; null when the room has no such event
    int expected;

    friend void PrintTo(const OwnLevelCase& c, std::ostream* os) { *os << c.name; }
};

class OwnPowerLevel : public RoomListRules, public ::testing::WithParamInterface<OwnLevelCase> {};

TEST_P(OwnPowerLevel, CountsAnUnlimitedCreatorAsTheHighestLevel)
{
    const auto& c = GetParam();
    auto r = room();
    nlohmann::json create{{"room_version", c.roomVersion}};
    if (!c.additionalCreators.is_null())
        create["additional_creators"] = c.additionalCreators;
    r->setState(stateEvent(u"m.room.create"_s, QString(), create, QString::fromUtf8(c.creator)));
    if (!c.users.is_null())
        r->setState(stateEvent(u"m.room.power_levels"_s, QString(), {{"users", c.users}}));
    r->setState(stateEvent(u"m.room.member"_s, kViewer, {{"membership", "join"}}, kViewer));
    EXPECT_EQ(service_.roomInfoFromRoom(*r).ownPowerLevel, c.expected);
    EXPECT_EQ(MatrixRoomServiceImpl::userPowerLevel(*r, kViewer), c.expected);
}

constexpr int kHighest = std::numeric_limits<int>::max();

INSTANTIATE_TEST_SUITE_P(Table, OwnPowerLevel, ::testing::Values(
    OwnLevelCase{"creatorOfVersion12", "12", "@me:example.org", nullptr, {{"@other:example.org", 100}}, kHighest},
    OwnLevelCase{"creatorOfVersion12WithoutPowerLevels", "12", "@me:example.org", nullptr, nullptr, kHighest},
    OwnLevelCase{"additionalCreatorOfVersion12", "12", "@creator:example.org", {"@me:example.org"},
        {{"@creator:example.org", 50}}, kHighest},
    OwnLevelCase{"memberOfVersion12", "12", "@creator:example.org", nullptr, {{"@me:example.org", 50}}, 50},
    OwnLevelCase{"creatorOfVersion11", "11", "@me:example.org", nullptr, {{"@me:example.org", 100}}, 100},
    OwnLevelCase{"creatorOfVersion11WithoutPowerLevels", "11", "@me:example.org", nullptr, nullptr, 100}));

TEST_F(RoomListRules, APushRulesSyncEmptiesThePushRuleCacheSoAMuteFromAnotherDeviceApplies)
{
    auto r = room();
    EXPECT_EQ(service_.getRoomPushRuleState(r->id(), r.get()), matrix::PushRuleState::Notify);
    context_->accountData[u"m.push_rules"_s] = {{"global", {{"override", nlohmann::json::array({
        {{"rule_id", r->id().toStdString()}, {"enabled", true}, {"actions", nlohmann::json::array()},
            {"conditions", nlohmann::json::array({{{"kind", "event_match"}, {"key", "room_id"},
                {"pattern", r->id().toStdString()}}})}}})}}}};
    EXPECT_EQ(service_.getRoomPushRuleState(r->id(), r.get()), matrix::PushRuleState::Notify) << "cached";
    service_.handleSyncUpdate({{"account_data", {{"events", {{{"type", "m.push_rules"}, {"content", {}}}}}}}});
    EXPECT_EQ(service_.getRoomPushRuleState(r->id(), r.get()), matrix::PushRuleState::DontNotify);
}

TEST_F(RoomListRules, AvatarsBecomeAddressesOnlyFromMxcUrisThatParse)
{
    // Without a signed-in client there is no homeserver: candidates stay as they are.
    EXPECT_EQ(service_.roomAvatarDownloadUrl(u"https://cdn.example.org/a.png"_s), u"https://cdn.example.org/a.png"_s);
}

TEST_F(RoomListRules, NoListAndNoListenerWithoutASignedInAccount)
{
    EXPECT_TRUE(service_.getRooms().empty());
    EXPECT_EQ(service_.getRoomInfoById(u"!room:example.org"_s), std::nullopt);
    EXPECT_EQ(service_.getRoomById(u"!room:example.org"_s), nullptr);
    EXPECT_THROW(service_.client(), MatrixServiceError);
    EXPECT_EQ(service_.clientOrNull(), nullptr);
    EXPECT_TRUE(service_.viewerId().isEmpty());
}

} // namespace
} // namespace zv
