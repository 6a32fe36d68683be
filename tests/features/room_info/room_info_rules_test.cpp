// The member menu decided by both levels and memberships, the role chip, the member order and pages, and the
// levels the pane keeps over the room's own until a newer power-levels event arrives.
#include "features/room_info/room_info_rules.h"
#include "features/room_info/room_info_member_list.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using matrix::Membership;

struct MenuCase
{
    const char* name;
    qint64 viewerLevel;
    qint64 memberLevel;
    Membership membership;
    bool isSelf;
    qint64 kickLevel;
    const char* keys;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MemberMenu : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(MemberMenu, OffersTheEntriesBothLevelsAllow)
{
    const MenuCase& c = GetParam();
    MemberMenuInput input;
    input.membership = c.membership;
    input.isSelf = c.isSelf;
    // Invited and banned rows carry no role and level 0, as the block passes them.
    const bool joined = c.membership == Membership::Join;
    input.powerLevel = joined ? c.memberLevel : 0;
    input.isAdmin = joined && c.memberLevel >= 100;
    input.isModerator = joined && c.memberLevel >= 50 && c.memberLevel < 100;
    input.viewerPowerLevel = c.viewerLevel;
    input.viewerCanKick = c.viewerLevel >= c.kickLevel;
    EXPECT_EQ(memberMenuKeys(input).join(u' '), QString::fromUtf8(c.keys));
}

INSTANTIATE_TEST_SUITE_P(Table, MemberMenu, ::testing::Values(
    MenuCase{"own row", 100, 100, Membership::Join, true, 50, "view_profile copy_id"},
    MenuCase{"plain member sees no management", 0, 0, Membership::Join, false, 50, "view_profile direct_chat copy_id"},
    MenuCase{"moderator kicks a member, never bans", 50, 0, Membership::Join, false, 50,
             "view_profile direct_chat copy_id kick"},
    MenuCase{"moderator leaves another moderator alone", 50, 50, Membership::Join, false, 50,
             "view_profile direct_chat copy_id"},
    MenuCase{"moderator unbans", 50, 0, Membership::Ban, false, 50, "view_profile direct_chat copy_id unban"},
    MenuCase{"admin on a member", 100, 0, Membership::Join, false, 50,
             "view_profile direct_chat copy_id promote_admin promote_mod kick ban"},
    MenuCase{"admin on a moderator", 100, 50, Membership::Join, false, 50,
             "view_profile direct_chat copy_id promote_admin demote_member kick ban"},
    MenuCase{"admin on another admin", 100, 100, Membership::Join, false, 50, "view_profile direct_chat copy_id"},
    MenuCase{"admin on an invitation", 100, 0, Membership::Invite, false, 50,
             "view_profile direct_chat copy_id promote_admin promote_mod revoke_invite"},
    MenuCase{"admin below the kick level still bans", 100, 0, Membership::Join, false, 150,
             "view_profile direct_chat copy_id promote_admin promote_mod ban"},
    MenuCase{"invitation above the kick level stays", 100, 0, Membership::Invite, false, 150,
             "view_profile direct_chat copy_id promote_admin promote_mod"},
    MenuCase{"admin on a banned member", 100, 0, Membership::Ban, false, 50, "view_profile direct_chat copy_id unban"},
    MenuCase{"admin on someone who left", 100, 0, Membership::Leave, false, 50, "view_profile direct_chat copy_id"},
    MenuCase{"negative viewer", -1, 0, Membership::Join, false, 50, "view_profile direct_chat copy_id"}));

struct ChipCase
{
    bool direct;
    qint64 level;
    const char* text;
};

class RoleChipText : public ::testing::TestWithParam<ChipCase>
{
};

TEST_P(RoleChipText, FollowsTheViewersLevel)
{
    EXPECT_EQ(roleChipFor(GetParam().direct, GetParam().level).text, QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, RoleChipText, ::testing::Values(
    ChipCase{true, 100, "💬 Trò chuyện 1-1"}, ChipCase{false, 100, "👑 Bạn là Trưởng nhóm"},
    ChipCase{false, RoomPowerView::kUnlimited, "👑 Bạn là Trưởng nhóm"}, ChipCase{false, 99, "⭐ Bạn là Phó nhóm"},
    ChipCase{false, 50, "⭐ Bạn là Phó nhóm"}, ChipCase{false, 49, "Thành viên"}, ChipCase{false, -5, "Thành viên"}));

TEST(CopyIdLabel, CutsAfterEighteenCharacters)
{
    EXPECT_EQ(copyIdMenuLabel(u"@abcdefgh:ex.co.vn"_s), u"Sao chép ID: @abcdefgh:ex.co.vn"_s);   // 18
    EXPECT_EQ(copyIdMenuLabel(u"@abcdefgh:ex.co.vnx"_s), u"Sao chép ID: @abcdefgh:ex.co.vn…"_s); // 19
}

RoomAdminMember member(const QString& id, const QString& name, Membership membership = Membership::Join)
{
    return {id, name, {}, membership, 0};
}

TEST(MemberOrder, ViewerFirstThenLevelThenNameThenId)
{
    RoomPowerView power;
    power.users = {{u"@boss:x"_s, 100}, {u"@mod:x"_s, 50}};
    const std::vector<RoomAdminMember> members{member(u"@me:x"_s, u"Zed"_s), member(u"@b2:x"_s, u"an"_s),
        member(u"@b1:x"_s, u"An"_s), member(u"@mod:x"_s, u"Mod"_s), member(u"@boss:x"_s, u"Boss"_s),
        member(u"@inv:x"_s, u"Inv"_s, Membership::Invite), member(u"@gone:x"_s, u"Gone"_s, Membership::Leave),
        member(u"@ban:x"_s, u"Ban"_s, Membership::Ban)};
    std::vector<RoomMemberEntry> entries;
    for (const RoomAdminMember& m : members)
        entries.push_back({m.userId, m.membership});
    const std::vector<RoomInfoMember> rows = memberRowsFor(entries, members, power, PowerLevelOverrides());
    const MemberGroups groups = groupMembers(rows, QString(), u"@me:x"_s);
    QStringList joined;
    for (const RoomInfoMember* row : groups.joined)
        joined << row->userId;
    EXPECT_EQ(joined, (QStringList{u"@me:x"_s, u"@boss:x"_s, u"@mod:x"_s, u"@b1:x"_s, u"@b2:x"_s}));
    ASSERT_EQ(groups.invited.size(), 1u);
    ASSERT_EQ(groups.banned.size(), 1u);
}

TEST(MemberOrder, ARawOrMissingNameShowsTheIdsLocalPart)
{
    const std::vector<RoomInfoMember> rows = memberRowsFor({{u"@lan:x"_s, Membership::Join}, {u"@hoa:x"_s, Membership::Invite}},
        {member(u"@lan:x"_s, u"@lan:x"_s)}, RoomPowerView(), PowerLevelOverrides());
    EXPECT_EQ(rows[0].displayName, u"lan"_s);
    // Not named in the room's state: a bare member with the snapshot's membership.
    EXPECT_EQ(rows[1].displayName, u"hoa"_s);
    EXPECT_EQ(rows[1].membership, Membership::Invite);
}

struct PageCase
{
    int joined;
    int visible;
    const char* query;
    int memberLines;
    const char* lastLine;
};

class MemberPages : public ::testing::TestWithParam<PageCase>
{
};

TEST_P(MemberPages, ListPagesOfTwentyAndTheRest)
{
    const PageCase& c = GetParam();
    std::vector<RoomAdminMember> members;
    std::vector<RoomMemberEntry> entries;
    for (int i = 0; i < c.joined; ++i) {
        members.push_back(member(u"@user%1:x"_s.arg(i, 2, 10, QChar(u'0')), u"Người %1"_s.arg(i, 2, 10, QChar(u'0'))));
        entries.push_back({members.back().userId, Membership::Join});
    }
    const std::vector<RoomInfoMember> rows = memberRowsFor(entries, members, RoomPowerView(), PowerLevelOverrides());
    const QString query = QString::fromUtf8(c.query);
    const auto items = memberListItems(groupMembers(rows, query, QString()), c.visible, QString(), !query.isEmpty());
    int memberLines = 0;
    for (const MemberListItem& item : items)
        memberLines += item.kind == MemberListItem::Kind::member ? 1 : 0;
    EXPECT_EQ(memberLines, c.memberLines);
    const MemberListItem& last = items.back();
    EXPECT_EQ(last.kind == MemberListItem::Kind::member ? last.member.userId : last.text, QString::fromUtf8(c.lastLine));
}

INSTANTIATE_TEST_SUITE_P(Table, MemberPages, ::testing::Values(
    PageCase{45, 20, "", 20, "Xem thêm 25 thành viên"}, PageCase{45, 40, "", 40, "Xem thêm 5 thành viên"},
    PageCase{45, 60, "", 45, "@user44:x"}, PageCase{0, 20, "", 0, "Chưa có thành viên nào"},
    // Accents folded: "nguoi 4" finds "Người 40" to "Người 44".
    PageCase{45, 20, "nguoi 4", 5, "@user44:x"}, PageCase{45, 20, "user07", 1, "@user07:x"},
    PageCase{45, 20, "khong ai", 0, "Không tìm thấy thành viên phù hợp"}));

TEST(MemberPages, InvitedAndBannedGroupsAreNeverPagedAndCarryNoRole)
{
    RoomPowerView power;
    power.users = {{u"@inv0:x"_s, 100}};
    std::vector<RoomAdminMember> members;
    std::vector<RoomMemberEntry> entries;
    for (int i = 0; i < 25; ++i) {
        members.push_back(member(u"@inv%1:x"_s.arg(i), u"Mời %1"_s.arg(i), Membership::Invite));
        entries.push_back({members.back().userId, Membership::Invite});
    }
    members.push_back(member(u"@ban:x"_s, u"Chặn"_s, Membership::Ban));
    entries.push_back({u"@ban:x"_s, Membership::Ban});
    const auto rows = memberRowsFor(entries, members, power, PowerLevelOverrides());
    const auto items = memberListItems(groupMembers(rows, QString(), QString()), 20, QString(), false);
    ASSERT_EQ(items.size(), 1u + 25u + 1u + 1u);
    EXPECT_EQ(items[0].text, u"ĐANG CHỜ THAM GIA (25)"_s);
    EXPECT_EQ(items[26].text, u"ĐÃ BỊ CHẶN KHỎI NHÓM (1)"_s);
    EXPECT_TRUE(items[26].danger);
    for (const MemberListItem& item : items) {
        EXPECT_FALSE(item.isAdmin);
        EXPECT_EQ(item.member.powerLevel, 0);
    }
}

TEST(PowerOverrides, WinUntilANewerPowerLevelsEventArrives)
{
    RoomPowerView power;
    power.eventId = u"$levels1"_s;
    power.users = {{u"@an:x"_s, 0}};
    PowerLevelOverrides overrides;
    overrides.set(u"@an:x"_s, 50, power);
    overrides.follow(power);
    EXPECT_EQ(overrides.levelOf(power, u"@an:x"_s), 50);

    // The server's answer to someone else's later change: the newer event is what counts.
    RoomPowerView newer = power;
    newer.eventId = u"$levels2"_s;
    newer.users = {{u"@an:x"_s, 0}};
    overrides.follow(newer);
    EXPECT_EQ(overrides.levelOf(newer, u"@an:x"_s), 0);
    EXPECT_TRUE(overrides.isEmpty());
}

} // namespace
} // namespace zv
