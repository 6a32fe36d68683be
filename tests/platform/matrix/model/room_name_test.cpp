// The room's computed name: explicit name, alias, then the heroes as the protocol composes them.
#include "tests/platform/matrix/model/model_test_helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

using matrix::Membership;
using matrix::RoomUpdate;
using matrix::test::memberEvent;
using matrix::test::state;

struct NameCase
{
    const char* name;
    json states;
    QStringList heroes;
    std::optional<qint64> joined;
    std::optional<qint64> invited;
    Membership membership;
    const char* directPeer; // m.direct names this user for the room
    json inviteState;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}


class RoomName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RoomName, FollowsTheProtocolsCalculation)
{
    const auto& c = GetParam();
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!room:x"_s);
    RoomUpdate update;
    update.roomId = room->id();
    update.membership = c.membership;
    update.joinedMemberCount = c.joined;
    update.invitedMemberCount = c.invited;
    if (!c.heroes.isEmpty())
        update.heroes = c.heroes;
    room->applyUpdate(update);
    matrix::test::setStates(*room, c.states);
    if (c.directPeer)
        list.setAccountData(u"m.direct"_s, {{c.directPeer, {"!room:x"}}});
    if (c.inviteState.is_array()) {
        std::vector<matrix::Event> stripped;
        for (const auto& event : c.inviteState)
            stripped.emplace_back(event);
        room->setInviteState(std::move(stripped));
    }
    EXPECT_EQ(room->displayName(), QString::fromUtf8(c.expected));
}

const json kAliceBobCarol = json::array({memberEvent("@alice:x", "join", "Alice"), memberEvent("@bob:x", "join", "Bob"),
                                         memberEvent("@carol:x", "join", "Carol"), memberEvent("@me:x", "join", "Me")});

INSTANTIATE_TEST_SUITE_P(Table, RoomName, ::testing::Values(
    NameCase{"ExplicitNameTrimmed", json::array({state("m.room.name", "", {{"name", "  Team  "}}),
             state("m.room.canonical_alias", "", {{"alias", "#team:x"}})}), {u"@alice:x"_s}, 2, 0, Membership::Join,
             nullptr, nullptr, "Team"},
    NameCase{"BlankNameFallsToAlias", json::array({state("m.room.name", "", {{"name", "   "}}),
             state("m.room.canonical_alias", "", {{"alias", "#team:x"}, {"alt_aliases", {"#other:x"}}})}),
             {u"@alice:x"_s}, 2, 0, Membership::Join, nullptr, nullptr, "#team:x"},
    NameCase{"OneHero", kAliceBobCarol, {u"@alice:x"_s}, 2, 0, Membership::Join, nullptr, nullptr, "Alice"},
    NameCase{"TwoHeroes", kAliceBobCarol, {u"@alice:x"_s, u"@bob:x"_s}, 3, 0, Membership::Join, nullptr, nullptr,
             "Alice and Bob"},
    NameCase{"ThreeHeroes", kAliceBobCarol, {u"@alice:x"_s, u"@bob:x"_s, u"@carol:x"_s}, 3, 1, Membership::Join,
             nullptr, nullptr, "Alice, Bob, and Carol"},
    NameCase{"HeroesAndOthers", kAliceBobCarol, {u"@alice:x"_s, u"@bob:x"_s}, 10, 2, Membership::Join, nullptr,
             nullptr, "Alice, Bob, and 9 others"},
    NameCase{"OneHeroAndOneOther", kAliceBobCarol, {u"@alice:x"_s}, 3, 0, Membership::Join, nullptr, nullptr,
             "Alice and 1 other"},
    NameCase{"OwnUserIsNoHero", kAliceBobCarol, {u"@me:x"_s, u"@alice:x"_s}, 2, 0, Membership::Join, nullptr,
             nullptr, "Alice"},
    NameCase{"AloneWithFormerHero", kAliceBobCarol, {u"@alice:x"_s}, 1, 0, Membership::Join, nullptr, nullptr,
             "Empty Room (was Alice)"},
    NameCase{"AloneWithoutHeroes", json::array(), {}, 1, 0, Membership::Join, nullptr, nullptr, "Empty Room"},
    NameCase{"HeroWithoutMemberStateUsesItsLocalpart", json::array(), {u"@john_doe:x"_s}, 2, 0, Membership::Join,
             nullptr, nullptr, "John Doe"},
    NameCase{"ClashingHeroNamesAreDisambiguated",
             json::array({memberEvent("@a1:x", "join", "Alice"), memberEvent("@a2:x", "join", "Alice")}),
             {u"@a1:x"_s, u"@a2:x"_s}, 3, 0, Membership::Join, nullptr, nullptr,
             "Alice (@a1:x) and Alice (@a2:x)"},
    NameCase{"DirectChatWithoutHeroesIsNamedAfterThePeer", json::array({memberEvent("@bob:x", "join", "Bob")}), {},
             2, 0, Membership::Join, "@bob:x", nullptr, "Bob"},
    NameCase{"DirectChatWhosePeerLeft", json::array({memberEvent("@bob:x", "leave", "Bob")}), {}, 1, 0,
             Membership::Join, "@bob:x", nullptr, "Empty Room (was Bob)"},
    NameCase{"NoSummaryUsesHeldMembers", kAliceBobCarol, {}, std::nullopt, std::nullopt, Membership::Join, nullptr,
             nullptr, "Alice, Bob, and Carol"},
    NameCase{"InviteIsNamedAfterTheInviter", json::array(), {}, std::nullopt, std::nullopt, Membership::Invite,
             nullptr, json::array({memberEvent("@me:x", "invite", "", "@carol_ann:x")}), "Carol Ann"},
    NameCase{"InviteUsesTheStrippedName", json::array(), {}, std::nullopt, std::nullopt, Membership::Invite, nullptr,
             json::array({state("m.room.name", "", {{"name", "Invited here"}}),
                          memberEvent("@me:x", "invite", "", "@carol:x")}),
             "Invited here"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
