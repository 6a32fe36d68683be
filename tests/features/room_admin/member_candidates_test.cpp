// The add-member dialog's candidate rules: typed ids, the order of known people, local matches and the
// directory's hits beside them.
#include "features/room_admin/member_candidates.h"

#include "tests/features/room_admin/room_admin_fakes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

struct TypedCase
{
    const char* typed;
    const char* domain;
    const char* userId; // empty: nothing to invite
};

class TypedUserId : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedUserId, CompletesTheAtSignAndTheServerPartOnlyWhenMissing)
{
    const auto id = typedUserId(QString::fromUtf8(GetParam().typed), QString::fromUtf8(GetParam().domain));
    EXPECT_EQ(id.value_or(QString()), QString::fromUtf8(GetParam().userId));
}

INSTANTIATE_TEST_SUITE_P(Table, TypedUserId, ::testing::Values(
    TypedCase{"lan", "qvr.vn", "@lan:qvr.vn"},
    TypedCase{"  lan  ", "qvr.vn", "@lan:qvr.vn"},
    TypedCase{"@lan", "qvr.vn", "@lan:qvr.vn"},
    TypedCase{"@lan:other.org", "qvr.vn", "@lan:other.org"},
    TypedCase{"lan:other.org", "qvr.vn", "@lan:other.org"},
    TypedCase{"   ", "qvr.vn", ""},
    TypedCase{"", "qvr.vn", ""}));

TEST(KnownCandidates, PeopleOutsideTheRoomComeFirstByNameAndRawNamesBecomeTheLocalPart)
{
    const std::vector<InviteCandidate> people{
        {u"@zung:x"_s, u"Dũng"_s, {}},
        {u"@an:x"_s, u"an"_s, u"mxc://x/a"_s},
        {u"@member:x"_s, u"Bình"_s, {}},
        {u"@raw:x"_s, u"@raw:x"_s, {}},
        {u"@chi:x"_s, u"Chi"_s, {}},
    };
    const auto candidates = knownCandidates(people, {u"@member:x"_s, u"@chi:x"_s});
    EXPECT_EQ(idsOf(candidates), (QStringList{u"@an:x"_s, u"@zung:x"_s, u"@raw:x"_s, u"@member:x"_s, u"@chi:x"_s}));
    EXPECT_EQ(candidates[2].displayName, u"raw"_s);
    EXPECT_EQ(candidates[0].avatarUrl, u"mxc://x/a"_s);
    EXPECT_FALSE(candidates[1].avatarUrl.has_value());
    EXPECT_TRUE(candidates[3].alreadyInRoom);
    EXPECT_FALSE(candidates[0].alreadyInRoom);
}

TEST(LocalMatches, MatchNamesWithoutAccentsAndIdsByTheirText)
{
    const auto known = knownCandidates({{u"@nv1024:x"_s, u"Nguyễn Văn Đức"_s, {}}, {u"@lan:x"_s, u"Lan Phạm"_s, {}}}, {});
    struct Case
    {
        const char* query;
        QStringList ids;
    };
    const std::vector<Case> cases{
        {"duc", {u"@nv1024:x"_s}},
        {"đức", {u"@nv1024:x"_s}},
        {"nv10", {u"@nv1024:x"_s}},
        {"pham", {u"@lan:x"_s}},
        {"@", {u"@lan:x"_s, u"@nv1024:x"_s}},
        {"không", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(localMatches(known, QString::fromUtf8(c.query))), c.ids) << c.query;
}

TEST(DirectoryCandidates, LeaveOutLocalMatchesAndTheViewerAndNameTheNamelessByTheirId)
{
    const auto local = knownCandidates({{u"@lan:x"_s, u"Lan"_s, {}}}, {});
    const std::vector<InviteCandidate> hits{
        {u"@lan:x"_s, u"Lan"_s, {}},
        {u"@me:x"_s, u"Tôi"_s, {}},
        {u"@hoa:x"_s, QString(), {}},
        {u"@in:x"_s, u"Trong phòng"_s, {}},
        {u"@hoa:x"_s, u"Hoa again"_s, {}},
    };
    const auto found = directoryCandidates(hits, local, u"@me:x"_s, {u"@in:x"_s});
    EXPECT_EQ(idsOf(found), (QStringList{u"@hoa:x"_s, u"@in:x"_s}));
    EXPECT_EQ(found[0].displayName, u"hoa"_s);
    EXPECT_TRUE(found[1].alreadyInRoom);
}

} // namespace
} // namespace zv::test
