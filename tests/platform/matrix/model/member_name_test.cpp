// Member names: the computed name, the previous-content fallback and disambiguation among participants.
#include "tests/platform/matrix/model/model_test_helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

using matrix::test::memberEvent;

struct DisambiguationCase
{
    const char* name;
    json members;
    const char* user;
    const char* expected;
};

void PrintTo(const DisambiguationCase& c, std::ostream* os)
{
    *os << c.name;
}


class MemberName : public ::testing::TestWithParam<DisambiguationCase> {};

TEST_P(MemberName, IsDisambiguatedAmongParticipants)
{
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!r:x"_s);
    matrix::test::setStates(*room, GetParam().members);
    EXPECT_EQ(room->disambiguatedName(QString::fromUtf8(GetParam().user)), QString::fromUtf8(GetParam().expected));
}

json leftWithPreviousName(const std::string& userId, const std::string& previousName)
{
    auto event = memberEvent(userId, "leave");
    event["unsigned"] = {{"prev_content", {{"membership", "join"}, {"displayname", previousName}}}};
    return event;
}

INSTANTIATE_TEST_SUITE_P(Table, MemberName, ::testing::Values(
    DisambiguationCase{"UniqueName", json::array({memberEvent("@a:x", "join", "Alice"), memberEvent("@b:x", "join", "Bob")}),
                       "@a:x", "Alice"},
    DisambiguationCase{"SharedNameGetsTheId",
                       json::array({memberEvent("@a:x", "join", "Alice"), memberEvent("@b:x", "invite", "Alice")}),
                       "@b:x", "Alice (@b:x)"},
    DisambiguationCase{"ClashWithALeftMemberIsNoClash",
                       json::array({memberEvent("@a:x", "join", "Alice"), memberEvent("@b:x", "leave", "Alice")}),
                       "@a:x", "Alice"},
    DisambiguationCase{"ClashIgnoresSurroundingSpaces",
                       json::array({memberEvent("@a:x", "join", "Alice "), memberEvent("@b:x", "join", " Alice")}),
                       "@a:x", "Alice (@a:x)"},
    DisambiguationCase{"LeftMemberNamedLikeAParticipantGetsTheId",
                       json::array({memberEvent("@a:x", "join", "Alice"), leftWithPreviousName("@b:x", "Alice")}),
                       "@b:x", "Alice (@b:x)"},
    DisambiguationCase{"NoDisplayNameUsesTheReadableLocalpart", json::array({memberEvent("@john_mc_doe:x", "join")}),
                       "@john_mc_doe:x", "John Mc Doe"},
    DisambiguationCase{"LeftMemberKeepsThePreviousName", json::array({leftWithPreviousName("@a:x", "Alice")}), "@a:x",
                       "Alice"},
    DisambiguationCase{"UnknownUserIsABareMember", json::array(), "@stranger_one:x", "Stranger One"},
    DisambiguationCase{"IdWithoutLocalpart", json::array(), "@:x", "@:x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Member, DisambiguationFollowsNameChanges)
{
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!r:x"_s);
    matrix::test::setStates(*room, json::array({memberEvent("@a:x", "join", "Sam"), memberEvent("@b:x", "join", "Sam")}));
    EXPECT_EQ(room->disambiguatedName(u"@a:x"_s), u"Sam (@a:x)"_s);

    room->setState(matrix::Event(memberEvent("@b:x", "join", "Samuel")));
    EXPECT_EQ(room->disambiguatedName(u"@a:x"_s), u"Sam"_s);
    EXPECT_EQ(room->disambiguatedName(u"@b:x"_s), u"Samuel"_s);

    room->setState(matrix::Event(memberEvent("@c:x", "invite", "Samuel")));
    EXPECT_EQ(room->disambiguatedName(u"@b:x"_s), u"Samuel (@b:x)"_s);
}

TEST(Member, BareMemberKnowsOnlyItsId)
{
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!r:x"_s);
    EXPECT_FALSE(room->member(u"@ghost:x"_s).has_value());
    const auto bare = room->memberOrBare(u"@ghost:x"_s);
    EXPECT_TRUE(bare.isBare());
    EXPECT_FALSE(bare.membership().has_value());
    EXPECT_EQ(bare.displayName(), u"Ghost"_s);
    EXPECT_TRUE(bare.avatarUrl().isEmpty());
}

TEST(Member, JoinedMemberWithoutNameDoesNotResurrectThePreviousOne)
{
    auto event = memberEvent("@a:x", "join");
    event["unsigned"] = {{"prev_content", {{"membership", "join"}, {"displayname", "Old name"}}}};
    const auto member = matrix::Member::fromEvent(matrix::Event(event));
    EXPECT_TRUE(member.rawDisplayName().isEmpty());
    EXPECT_EQ(member.displayName(), u"A"_s);
}

TEST(Member, ParticipantsAreJoinedInvitedAndKnocking)
{
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!r:x"_s);
    matrix::test::setStates(*room, json::array({memberEvent("@j:x", "join"), memberEvent("@i:x", "invite"),
                                               memberEvent("@k:x", "knock"), memberEvent("@l:x", "leave"),
                                               memberEvent("@b:x", "ban"), memberEvent("@w:x", "weird")}));
    QStringList ids;
    for (const auto& member : room->participants())
        ids.append(member.userId());
    ids.sort();
    EXPECT_EQ(ids, QStringList({u"@i:x"_s, u"@j:x"_s, u"@k:x"_s}));
}

} // namespace
