#include "features/chat_room/members/member_snapshot_rows.h"

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr int kShownIdLength = 18;

QString countText(std::optional<int> count)
{
    return count ? QString::number(*count) : u"?"_s;
}

} // namespace

MemberRole memberRoleOf(int power)
{
    if (power > 99)
        return MemberRole::admin;
    if (power >= 50)
        return MemberRole::moderator;
    return MemberRole::member;
}

std::vector<MemberMenuItem> memberMenuItems(const MemberStanding& standing, const QString& userId,
    matrix::Membership membership, int targetPower)
{
    const bool own = !standing.ownUserId.isEmpty() && userId == standing.ownUserId;
    std::vector<MemberMenuItem> items;
    items.push_back({u"view_profile"_s, u"Xem thông tin"_s});
    if (!own)
        items.push_back({u"direct_chat"_s, u"Nhắn tin riêng"_s});
    const QString shownId = userId.size() > kShownIdLength ? userId.left(kShownIdLength) + u"…"_s : userId;
    items.push_back({u"copy_id"_s, u"Sao chép ID: "_s + shownId});

    const bool lowerPower = targetPower < standing.ownPower;
    const bool mayRemove = standing.hasRoom && standing.canKick && !own && lowerPower;
    if (membership == matrix::Membership::Invite && mayRemove)
        items.push_back({u"kick"_s, u"Thu hồi lời mời"_s, true});
    if (membership == matrix::Membership::Ban && standing.isModerator())
        items.push_back({u"unban"_s, u"Gỡ chặn khỏi nhóm"_s, true});
    if (membership == matrix::Membership::Join && mayRemove) {
        items.push_back({u"kick"_s, u"Xóa khỏi nhóm"_s, true});
        if (standing.isAdmin())
            items.push_back({u"ban"_s, u"Chặn khỏi nhóm"_s});
    }
    return items;
}

QString memberStatusLine(int power, matrix::Membership membership)
{
    switch (memberRoleOf(power)) {
    case MemberRole::admin: return u"👑 Trưởng nhóm"_s;
    case MemberRole::moderator: return u"⭐ Phó nhóm"_s;
    case MemberRole::member: break;
    }
    if (membership == matrix::Membership::Invite)
        return u"Đã mời — chờ tham gia"_s;
    if (membership == matrix::Membership::Ban)
        return u"Đã bị chặn khỏi nhóm"_s;
    return u"Thành viên"_s;
}

QString memberRolePill(int power)
{
    switch (memberRoleOf(power)) {
    case MemberRole::admin: return u"👑 Trưởng nhóm"_s;
    case MemberRole::moderator: return u"⭐ Phó nhóm"_s;
    case MemberRole::member: break;
    }
    return {};
}

std::vector<MemberRow> memberRows(const std::optional<RoomMembersSnapshot>& snapshot, const QString& ownUserId,
    const MemberLookup& lookup)
{
    std::vector<MemberRow> joined;
    std::vector<MemberRow> invited;
    std::vector<MemberRow> banned;
    if (snapshot) {
        for (const RoomMemberEntry& entry : snapshot->entries) {
            std::vector<MemberRow>* group = nullptr;
            switch (entry.membership) {
            case matrix::Membership::Join: group = &joined; break;
            case matrix::Membership::Invite: group = &invited; break;
            case matrix::Membership::Ban: group = &banned; break;
            default: continue;
            }
            MemberRow row;
            row.userId = entry.userId;
            row.membership = entry.membership;
            row.own = !ownUserId.isEmpty() && entry.userId == ownUserId;
            row.name = lookup.displayName ? lookup.displayName(entry.userId) : entry.userId;
            row.avatarUrl = lookup.avatarUrl ? lookup.avatarUrl(entry.userId) : std::nullopt;
            row.power = lookup.powerLevel ? lookup.powerLevel(entry.userId) : 0;
            group->push_back(std::move(row));
        }
    }
    std::vector<MemberRow> rows;
    rows.reserve(joined.size() + invited.size() + banned.size() + 3);
    rows.push_back({.kind = MemberRow::Kind::hint,
        .text = u"Chạm vào thành viên để xem thông tin, nhắn tin riêng hoặc gọi điện."_s});
    std::move(joined.begin(), joined.end(), std::back_inserter(rows));
    if (!invited.empty()) {
        rows.push_back({.kind = MemberRow::Kind::invitedHeading,
            .text = u"ĐANG CHỜ THAM GIA (%1)"_s.arg(invited.size())});
        std::move(invited.begin(), invited.end(), std::back_inserter(rows));
    }
    if (!banned.empty()) {
        rows.push_back({.kind = MemberRow::Kind::bannedHeading, .text = u"ĐÃ BỊ CHẶN KHỎI NHÓM"_s});
        std::move(banned.begin(), banned.end(), std::back_inserter(rows));
    }
    return rows;
}

QString memberLoadingLine(std::optional<int> loaded, std::optional<int> total)
{
    return u"Đang tải danh sách thành viên (%1/%2)…"_s.arg(countText(loaded), countText(total));
}

QString memberLoadFailedLine(std::optional<int> loaded, std::optional<int> total)
{
    return u"Chưa tải đủ thành viên (%1/%2)."_s.arg(countText(loaded), countText(total));
}

} // namespace zv
