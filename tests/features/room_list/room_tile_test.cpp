// What a room row shows of a room's record, and the short label of its last message's time.
#include "core/l10n/l10n_catalogues.h"
#include "features/room_list/room_tile.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

struct TimeCase
{
    std::string what;
    std::optional<QDateTime> time;
    QDateTime now;
    QString label;
};

class FormatTime : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(FormatTime, GivesTheLabel)
{
    EXPECT_EQ(formatTime(GetParam().time, GetParam().now), GetParam().label);
}

const QDateTime kNoon = local(2026, 6, 15, 12, 0);

INSTANTIATE_TEST_SUITE_P(Labels, FormatTime, ::testing::Values(
    TimeCase{"no time", std::nullopt, kNoon, u""_s},
    TimeCase{"thirty seconds ago", kNoon.addSecs(-30), kNoon, u"Vừa xong"_s},
    TimeCase{"fifty nine minutes ago", kNoon.addSecs(-59 * 60), kNoon, u"59 phút"_s},
    TimeCase{"two hours ago", kNoon.addSecs(-2 * 3600), kNoon, u"10:00"_s},
    TimeCase{"later today", kNoon.addSecs(3 * 3600 + 5 * 60), kNoon, u"15:05"_s},
    TimeCase{"yesterday before midnight seen after it", local(2026, 6, 14, 23, 50), local(2026, 6, 15, 0, 10),
             u"Hôm qua"_s},
    TimeCase{"thirty hours ago across two midnights", local(2026, 6, 13, 23, 0), local(2026, 6, 15, 5, 0),
             u"một ngày trước"_s},
    TimeCase{"three days ago", kNoon.addDays(-3), kNoon, u"3 ngày trước"_s},
    TimeCase{"six days ago", kNoon.addDays(-6), kNoon, u"6 ngày trước"_s},
    TimeCase{"ten days ago this year", kNoon.addDays(-10), kNoon, u"05/06"_s},
    TimeCase{"last year across new year", local(2025, 12, 31, 23, 0), local(2026, 1, 8, 9, 0), u"31/12/25"_s},
    TimeCase{"in the future on another day", kNoon.addDays(2), kNoon, u"17/06"_s},
    TimeCase{"next year in the future", local(2027, 1, 2, 8, 0), kNoon, u"02/01/27"_s}),
    test::CaseName());

RoomInfo group(QString id = u"!g:hs"_s)
{
    RoomInfo room;
    room.roomId = std::move(id);
    room.name = u"Nhóm dự án"_s;
    room.lastMessage = u"xin chào"_s;
    room.lastMessageSenderId = u"@lan:hs"_s;
    room.lastMessageSenderName = u"Lan"_s;
    return room;
}

RoomInfo direct()
{
    RoomInfo room = group(u"!d:hs"_s);
    room.isDirect = true;
    room.directPeerUserId = u"@lan:hs"_s;
    return room;
}

struct TileCase
{
    std::string what;
    RoomInfo room;
    // What is checked of the tile.
    std::function<void(const RoomTile&)> check;
};

class TileDerivation : public ::testing::TestWithParam<TileCase>
{
};

TEST_P(TileDerivation, Shows)
{
    GetParam().check(RoomTile::derive(GetParam().room, GetParam().room.name, kNoon));
}

template <class Change>
RoomInfo with(RoomInfo room, Change change)
{
    change(room);
    return room;
}

INSTANTIATE_TEST_SUITE_P(Rooms, TileDerivation, ::testing::Values(
    TileCase{"unread count of 100 shows 99 plus", with(group(), [](RoomInfo& r) { r.unreadCount = 100; }),
             [](const RoomTile& t) { EXPECT_EQ(t.avatarBadge, u"99+"_s); EXPECT_TRUE(t.unread); }},
    TileCase{"unread count of 99 shows itself", with(group(), [](RoomInfo& r) { r.unreadCount = 99; }),
             [](const RoomTile& t) { EXPECT_EQ(t.avatarBadge, u"99"_s); EXPECT_EQ(t.trailing, RoomTile::Trailing::none); }},
    TileCase{"highlight 1 is a bare at sign", with(group(), [](RoomInfo& r) { r.highlightCount = 1; }),
             [](const RoomTile& t) { EXPECT_EQ(t.mentionLabel, u"@"_s); EXPECT_TRUE(t.unread); EXPECT_TRUE(t.avatarBadge.isEmpty()); }},
    TileCase{"highlight 7", with(group(), [](RoomInfo& r) { r.highlightCount = 7; r.unreadCount = 7; }),
             [](const RoomTile& t) { EXPECT_EQ(t.mentionLabel, u"@7"_s); EXPECT_EQ(t.trailing, RoomTile::Trailing::mentionChip); }},
    TileCase{"highlight 150", with(group(), [](RoomInfo& r) { r.highlightCount = 150; }),
             [](const RoomTile& t) { EXPECT_EQ(t.mentionLabel, u"@99+"_s); }},
    TileCase{"marked unread without counts shows the dot and no badge",
             with(group(), [](RoomInfo& r) { r.isUnread = true; }),
             [](const RoomTile& t) {
                 EXPECT_TRUE(t.unread);
                 EXPECT_EQ(t.trailing, RoomTile::Trailing::unreadDot);
                 EXPECT_TRUE(t.avatarBadge.isEmpty());
             }},
    TileCase{"direct room with the peer's message has no prefix", direct(),
             [](const RoomTile& t) { EXPECT_FALSE(t.senderPrefix); EXPECT_EQ(t.previewText, u"xin chào"_s); }},
    TileCase{"group with the user's own message says Bạn",
             with(group(), [](RoomInfo& r) { r.isLastMessageFromMe = true; }),
             [](const RoomTile& t) { EXPECT_EQ(t.senderPrefix, std::optional<QString>(u"Bạn"_s)); }},
    TileCase{"group sender with a raw id name shows the cleaned id",
             with(group(), [](RoomInfo& r) { r.lastMessageSenderName = u"@lan.nguyen:hs"_s; r.lastMessageSenderId = u"@lan.nguyen:hs"_s; }),
             [](const RoomTile& t) { EXPECT_EQ(t.senderPrefix, std::optional<QString>(u"lan.nguyen"_s)); }},
    TileCase{"group sender without a name shows the cleaned id",
             with(group(), [](RoomInfo& r) { r.lastMessageSenderName.reset(); }),
             [](const RoomTile& t) { EXPECT_EQ(t.senderPrefix, std::optional<QString>(u"lan"_s)); }},
    TileCase{"no preview shows dots and no prefix",
             with(group(), [](RoomInfo& r) { r.lastMessage.reset(); }),
             [](const RoomTile& t) { EXPECT_FALSE(t.senderPrefix); EXPECT_EQ(t.previewText, u"..."_s); }},
    TileCase{"group invite with a last message keeps the prefix before the invitation",
             with(group(), [](RoomInfo& r) { r.membership = matrix::Membership::Invite; }),
             [](const RoomTile& t) {
                 EXPECT_TRUE(t.invite);
                 EXPECT_EQ(t.previewText, u"Đã mời bạn tham gia nhóm"_s);
                 EXPECT_EQ(t.senderPrefix, std::optional<QString>(u"Lan"_s));
                 EXPECT_EQ(t.trailing, RoomTile::Trailing::inviteChip);
                 EXPECT_EQ(t.inviteChipLabel, u"Lời mời"_s);
             }},
    TileCase{"direct invite", with(direct(), [](RoomInfo& r) { r.membership = matrix::Membership::Invite; r.highlightCount = 2; }),
             [](const RoomTile& t) {
                 EXPECT_EQ(t.previewText, u"Đã gửi lời mời trò chuyện"_s);
                 EXPECT_EQ(t.trailing, RoomTile::Trailing::inviteChip);
             }},
    TileCase{"power 100 in a group is admin", with(group(), [](RoomInfo& r) { r.ownPowerLevel = 100; }),
             [](const RoomTile& t) { EXPECT_EQ(t.roleTag, u"👑 Admin"_s); }},
    TileCase{"power 50 in a group is mod", with(group(), [](RoomInfo& r) { r.ownPowerLevel = 50; }),
             [](const RoomTile& t) { EXPECT_EQ(t.roleTag, u"🛡️ Mod"_s); }},
    TileCase{"power 49 in a group shows nothing", with(group(), [](RoomInfo& r) { r.ownPowerLevel = 49; }),
             [](const RoomTile& t) { EXPECT_TRUE(t.roleTag.isEmpty()); }},
    TileCase{"a direct room never shows a role", with(direct(), [](RoomInfo& r) { r.ownPowerLevel = 100; }),
             [](const RoomTile& t) { EXPECT_TRUE(t.roleTag.isEmpty()); }},
    TileCase{"pinned muted encrypted room with an unavailable peer",
             with(direct(), [](RoomInfo& r) {
                 r.isFavourite = true; r.isMuted = true; r.isEncrypted = true;
                 r.peerAvailability = PeerAvailabilityStatus::deactivated;
                 r.lastMessageTime = kNoon.addSecs(-5 * 60);
             }),
             [](const RoomTile& t) {
                 EXPECT_TRUE(t.pinned && t.muted && t.encrypted);
                 EXPECT_FALSE(t.peerActive);
                 EXPECT_FALSE(t.unread);
                 EXPECT_EQ(t.timeLabel, u"5 phút"_s);
             }}),
    test::CaseName());

TEST(InviteChip, FollowsTheTextCatalogue)
{
    RoomInfo room = group();
    room.membership = matrix::Membership::Invite;
    const L10nVi vi;
    const L10nZh zh;
    const L10nKm km;
    const L10nEn en;
    const std::pair<const L10n*, QString> cases[] = {
        {&vi, u"Lời mời"_s}, {&zh, u"邀请"_s}, {&km, u"ការអញ្ជើញ"_s}, {&en, u"Invite"_s}};
    for (const auto& [catalogue, label] : cases)
        EXPECT_EQ(RoomTile::derive(room, room.name, kNoon, catalogue).inviteChipLabel, label);
}

} // namespace
} // namespace zv
