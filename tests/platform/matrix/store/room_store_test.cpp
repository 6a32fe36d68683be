#include "store_test_fixture.h"

#include <ostream>

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

using RoomStoreTest = StoreTest;

QStringList roomIds(const std::vector<RoomRecord>& rooms)
{
    QStringList ids;
    for (const auto& room : rooms)
        ids.append(room.roomId);
    return ids;
}

TEST_F(RoomStoreTest, RoundTripsEveryFieldAcrossReopen)
{
    RoomUpdate update{u"!a:x"_s, Membership::Invite};
    update.joinedMemberCount = 3;
    update.invitedMemberCount = 1;
    update.heroes = QStringList{u"@bob:x"_s, u"@carol:x"_s};
    update.notificationCount = 7;
    update.highlightCount = 2;
    update.prevBatch = u"t47-1"_s;
    ASSERT_TRUE(store().rooms().update(update));

    const auto room = reopen().rooms().room(u"!a:x"_s);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->membership, Membership::Invite);
    EXPECT_EQ(room->joinedMemberCount, 3);
    EXPECT_EQ(room->invitedMemberCount, 1);
    EXPECT_EQ(room->heroes, (QStringList{u"@bob:x"_s, u"@carol:x"_s}));
    EXPECT_EQ(room->notificationCount, 7);
    EXPECT_EQ(room->highlightCount, 2);
    EXPECT_EQ(room->prevBatch, u"t47-1"_s);
}

TEST_F(RoomStoreTest, NewRoomWithoutSummaryHasDefaults)
{
    store().rooms().update({u"!a:x"_s, Membership::Join});
    const auto room = store().rooms().room(u"!a:x"_s);
    ASSERT_TRUE(room);
    EXPECT_FALSE(room->joinedMemberCount.has_value());
    EXPECT_FALSE(room->invitedMemberCount.has_value());
    EXPECT_TRUE(room->heroes.isEmpty());
    EXPECT_EQ(room->notificationCount, 0);
    EXPECT_TRUE(room->prevBatch.isEmpty());
    EXPECT_FALSE(store().rooms().room(u"!unknown:x"_s).has_value());
}

TEST_F(RoomStoreTest, AbsentFieldsOfAnUpdateKeepTheStoredValues)
{
    RoomUpdate first{u"!a:x"_s, Membership::Join};
    first.joinedMemberCount = 5;
    first.heroes = QStringList{u"@bob:x"_s};
    first.notificationCount = 4;
    first.prevBatch = u"p1"_s;
    store().rooms().update(first);

    RoomUpdate second{u"!a:x"_s, Membership::Leave};
    second.notificationCount = 0;
    store().rooms().update(second);

    const auto room = store().rooms().room(u"!a:x"_s);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->membership, Membership::Leave);
    EXPECT_EQ(room->joinedMemberCount, 5);
    EXPECT_EQ(room->heroes, QStringList{u"@bob:x"_s});
    EXPECT_EQ(room->notificationCount, 0);
    EXPECT_EQ(room->prevBatch, u"p1"_s);
}

TEST_F(RoomStoreTest, OrderIsTheOrderRoomsWereFirstStored)
{
    for (const auto& id : {u"!c:x"_s, u"!a:x"_s, u"!b:x"_s})
        store().rooms().update({id, Membership::Join});
    // Later updates, a membership change and a forgotten room do not reorder the rest.
    store().rooms().update({u"!c:x"_s, Membership::Leave});
    store().rooms().update({u"!a:x"_s, Membership::Join});
    store().rooms().update({u"!d:x"_s, Membership::Invite});
    store().forgetRoom(u"!a:x"_s);
    EXPECT_EQ(roomIds(reopen().rooms().rooms()), (QStringList{u"!c:x"_s, u"!b:x"_s, u"!d:x"_s}));
}

TEST_F(RoomStoreTest, EveryMembershipRoundTrips)
{
    for (auto membership : {Membership::Join, Membership::Invite, Membership::Leave, Membership::Ban, Membership::Knock}) {
        store().rooms().update({u"!a:x"_s, membership});
        EXPECT_EQ(reopen().rooms().room(u"!a:x"_s)->membership, membership) << toString(membership).toStdString();
        EXPECT_EQ(membershipFromString(toString(membership)), membership);
    }
    EXPECT_FALSE(membershipFromString(u"joined"_s).has_value());
}

TEST_F(RoomStoreTest, PrevBatchIsSetOnlyOnStoredRooms)
{
    store().rooms().update({u"!a:x"_s, Membership::Join});
    EXPECT_TRUE(store().rooms().setPrevBatch(u"!a:x"_s, u"older"_s));
    EXPECT_FALSE(store().rooms().setPrevBatch(u"!b:x"_s, u"older"_s));
    EXPECT_EQ(store().rooms().room(u"!a:x"_s)->prevBatch, u"older"_s);
    EXPECT_FALSE(store().rooms().room(u"!b:x"_s).has_value());
}

TEST_F(RoomStoreTest, StateIsKeyedByTypeAndStateKeyAndReplaced)
{
    auto& rooms = store().rooms();
    const auto states = nlohmann::json::array({
        stateEvent("m.room.name", "", {{"name", "Old"}}),
        stateEvent("m.room.member", "@alice:x", {{"membership", "join"}}),
        stateEvent("m.room.member", "@bob:x", {{"membership", "invite"}}),
        stateEvent("m.room.name", "", {{"name", "New"}}),
    });
    EXPECT_EQ(rooms.putStates(u"!a:x"_s, states), 4);
    rooms.putState(u"!b:x"_s, stateEvent("m.room.name", "", {{"name", "Other"}}));

    auto& reopened = reopen().rooms();
    const auto name = reopened.state(u"!a:x"_s, u"m.room.name"_s, u""_s);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->content()["name"], "New");
    EXPECT_EQ(name->sender(), u"@alice:example.org"_s);
    EXPECT_EQ(reopened.statesOfType(u"!a:x"_s, u"m.room.member"_s).size(), 2u);
    EXPECT_EQ(reopened.roomState(u"!a:x"_s).size(), 3u);
    EXPECT_FALSE(reopened.state(u"!a:x"_s, u"m.room.member"_s, u"@carol:x"_s).has_value());
    EXPECT_FALSE(reopened.state(u"!a:x"_s, u"m.room.topic"_s, u""_s).has_value());
}

TEST_F(RoomStoreTest, StatesOfTypesCoversEveryRoom)
{
    auto& rooms = store().rooms();
    for (const auto& id : {u"!a:x"_s, u"!b:x"_s}) {
        rooms.putState(id, stateEvent("m.room.name", "", {{"name", id.toStdString()}}));
        rooms.putState(id, stateEvent("m.room.create", "", {{"room_version", "11"}}));
        rooms.putState(id, stateEvent("m.room.member", "@alice:x", {{"membership", "join"}}));
    }
    const auto important = rooms.statesOfTypes({u"m.room.name"_s, u"m.room.create"_s});
    ASSERT_EQ(important.size(), 4u);
    for (const auto& state : important) {
        EXPECT_NE(state.type, u"m.room.member"_s);
        EXPECT_TRUE(state.roomId == u"!a:x"_s || state.roomId == u"!b:x"_s);
    }
}

struct PrevContentCase
{
    const char* name;
    nlohmann::json event;
    nlohmann::json expected;
};

void PrintTo(const PrevContentCase& param, std::ostream* out)
{
    *out << param.name;
}

class PrevContentFallback : public StoreTest, public ::testing::WithParamInterface<PrevContentCase>
{};

TEST_P(PrevContentFallback, ReadsTheReplacedContent)
{
    auto event = GetParam().event;
    event.update({{"type", "m.room.member"}, {"state_key", "@bob:x"}, {"content", {{"membership", "leave"}}}});
    store().rooms().putState(u"!a:x"_s, event);
    const auto state = reopen().rooms().state(u"!a:x"_s, u"m.room.member"_s, u"@bob:x"_s);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->prevContent(), GetParam().expected);
    EXPECT_EQ(state->content()["membership"], "leave");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrevContentFallback,
    ::testing::Values(
        PrevContentCase{"TopLevel",
                        {{"prev_content", {{"displayname", "Bob"}}}, {"unsigned", {{"prev_content", {{"displayname", "B"}}}}}},
                        {{"displayname", "Bob"}}},
        PrevContentCase{"Unsigned", {{"unsigned", {{"prev_content", {{"displayname", "B"}}}}}}, {{"displayname", "B"}}},
        PrevContentCase{"TopLevelNotAnObject",
                        {{"prev_content", "x"}, {"unsigned", {{"prev_content", {{"displayname", "B"}}}}}},
                        {{"displayname", "B"}}},
        PrevContentCase{"Missing", nlohmann::json::object(), nlohmann::json::object()},
        PrevContentCase{"UnsignedNotAnObject", {{"unsigned", 5}}, nlohmann::json::object()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomStoreTest, InviteStateIsReplacedWholeAndKeptApartFromRoomState)
{
    auto& rooms = store().rooms();
    const auto first = nlohmann::json::array({
        {{"type", "m.room.name"}, {"state_key", ""}, {"sender", "@bob:x"}, {"content", {{"name", "Invited"}}}},
        {{"type", "m.room.member"}, {"state_key", "@me:x"}, {"sender", "@bob:x"}, {"content", {{"membership", "invite"}}}},
    });
    EXPECT_EQ(rooms.setInviteState(u"!a:x"_s, first), 2);
    EXPECT_TRUE(rooms.roomState(u"!a:x"_s).empty());

    const auto invite = reopen().rooms().inviteState(u"!a:x"_s);
    ASSERT_EQ(invite.size(), 2u);
    bool sawInviter = false;
    for (const auto& state : invite) {
        if (state.type == u"m.room.member"_s) {
            EXPECT_EQ(state.sender(), u"@bob:x"_s);
            sawInviter = true;
        }
    }
    EXPECT_TRUE(sawInviter);

    const auto second = nlohmann::json::array({{{"type", "m.room.topic"}, {"state_key", ""}, {"content", nlohmann::json::object()}}});
    EXPECT_EQ(store().rooms().setInviteState(u"!a:x"_s, second), 1);
    EXPECT_EQ(store().rooms().inviteState(u"!a:x"_s).size(), 1u);
    store().rooms().clearInviteState(u"!a:x"_s);
    EXPECT_TRUE(store().rooms().inviteState(u"!a:x"_s).empty());
}

TEST_F(RoomStoreTest, StateTypeLoadedIsPerRoomAndType)
{
    EXPECT_FALSE(store().rooms().isStateTypeLoaded(u"!a:x"_s, u"m.room.member"_s));
    store().rooms().markStateTypeLoaded(u"!a:x"_s, u"m.room.member"_s);
    store().rooms().markStateTypeLoaded(u"!a:x"_s, u"m.room.member"_s);
    auto& rooms = reopen().rooms();
    EXPECT_TRUE(rooms.isStateTypeLoaded(u"!a:x"_s, u"m.room.member"_s));
    EXPECT_FALSE(rooms.isStateTypeLoaded(u"!b:x"_s, u"m.room.member"_s));
    EXPECT_FALSE(rooms.isStateTypeLoaded(u"!a:x"_s, u"m.room.name"_s));
}

} // namespace
} // namespace matrix::test
