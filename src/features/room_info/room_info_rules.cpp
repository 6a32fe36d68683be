#include "features/room_info/room_info_rules.h"

#include "core/utils/display_name_sanitizer.h"
#include "core/utils/vietnamese_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

RoomRole roleForLevel(qint64 level)
{
    if (level >= 100)
        return RoomRole::admin;
    if (level >= 50)
        return RoomRole::moderator;
    return RoomRole::member;
}

RoleChip roleChipFor(bool isDirect, qint64 ownLevel)
{
    if (isDirect)
        return {u"💬 Trò chuyện 1-1"_s, u"#10B981"_s, u"#10B981"_s};
    switch (roleForLevel(ownLevel)) {
    case RoomRole::admin: return {u"👑 Bạn là Trưởng nhóm"_s, u"#D97706"_s, u"#F59E0B"_s};
    case RoomRole::moderator: return {u"⭐ Bạn là Phó nhóm"_s, u"#2563EB"_s, u"#3B82F6"_s};
    case RoomRole::member: break;
    }
    return {u"Thành viên"_s, u"#6B7280"_s, u"#9CA3AF"_s};
}

void PowerLevelOverrides::follow(const RoomPowerView& power)
{
    if (!levels_.isEmpty() && power.eventId != baseEventId_)
        levels_.clear();
}

void PowerLevelOverrides::set(const QString& userId, qint64 level, const RoomPowerView& over)
{
    // Overrides set over an older event than the one now known are stale already.
    if (!levels_.isEmpty() && over.eventId != baseEventId_)
        levels_.clear();
    baseEventId_ = over.eventId;
    levels_.insert(userId, level);
}

void PowerLevelOverrides::clear()
{
    levels_.clear();
    baseEventId_.clear();
}

qint64 PowerLevelOverrides::levelOf(const RoomPowerView& power, const QString& userId) const
{
    const auto found = levels_.constFind(userId);
    if (found != levels_.constEnd())
        return *found;
    return power.userLevel(userId);
}

QStringList memberMenuKeys(const MemberMenuInput& in)
{
    using matrix::Membership;
    const bool viewerIsAdmin = in.viewerPowerLevel >= 100;
    const bool viewerCanModerate = in.viewerPowerLevel >= 50;
    const bool joined = in.membership == Membership::Join;
    const bool invited = in.membership == Membership::Invite;
    const bool banned = in.membership == Membership::Ban;
    const bool left = in.membership == Membership::Leave;

    QStringList keys{u"view_profile"_s};
    if (!in.isSelf)
        keys << u"direct_chat"_s;
    keys << u"copy_id"_s;
    if (banned && viewerCanModerate)
        keys << u"unban"_s;
    if (viewerIsAdmin && !in.isSelf && !left && !banned) {
        if (!in.isAdmin)
            keys << u"promote_admin"_s;
        if (!in.isAdmin && !in.isModerator)
            keys << u"promote_mod"_s;
        if (in.isModerator)
            keys << u"demote_member"_s;
    }
    const bool below = in.powerLevel < in.viewerPowerLevel;
    if (invited && in.viewerCanKick && !in.isSelf && below)
        keys << u"revoke_invite"_s;
    const bool removalGroup = !in.isSelf && below
        && ((in.viewerCanKick && joined) || (viewerIsAdmin && !invited && !left && !banned));
    if (removalGroup) {
        if (in.viewerCanKick && joined)
            keys << u"kick"_s;
        if (viewerIsAdmin)
            keys << u"ban"_s;
    }
    return keys;
}

QString copyIdMenuLabel(const QString& userId)
{
    if (userId.size() > 18)
        return u"Sao chép ID: "_s + userId.left(18) + u"…"_s;
    return u"Sao chép ID: "_s + userId;
}

QString memberShownName(const QString& userId, const QString& rawName)
{
    if (DisplayNameSanitizer::isRawOrInvalid(rawName))
        return DisplayNameSanitizer::cleanMatrixId(userId);
    return rawName.trimmed();
}

std::vector<RoomInfoMember> memberRowsFor(const std::vector<RoomMemberEntry>& entries,
    const std::vector<RoomAdminMember>& members, const RoomPowerView& power, const PowerLevelOverrides& overrides)
{
    QHash<QString, const RoomAdminMember*> byId;
    byId.reserve(static_cast<qsizetype>(members.size()));
    for (const RoomAdminMember& member : members)
        byId.insert(member.userId, &member);

    std::vector<RoomInfoMember> rows;
    rows.reserve(entries.size());
    for (const RoomMemberEntry& entry : entries) {
        const QString userId = entry.userId.isEmpty() ? u"@unknown:unknown"_s : entry.userId;
        const RoomAdminMember* state = byId.value(userId);
        RoomInfoMember row;
        row.userId = userId;
        row.displayName = memberShownName(userId, state ? state->displayName : QString());
        row.avatarUrl = state ? state->avatarUrl : QString();
        row.membership = state ? state->membership : entry.membership;
        row.powerLevel = overrides.levelOf(power, userId);
        row.sortName = row.displayName.toLower();
        row.lowerId = userId.toLower();
        row.foldedName = VietnameseText::fold(row.displayName);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool memberMatches(const RoomInfoMember& row, const QString& query, const QString& foldedQuery)
{
    return query.isEmpty() || row.sortName.contains(query) || row.foldedName.contains(foldedQuery)
           || row.lowerId.contains(query);
}

MemberGroups sortedMemberGroups(const std::vector<RoomInfoMember>& rows, const QString& viewerId)
{
    MemberGroups groups;
    for (const RoomInfoMember& row : rows) {
        switch (row.membership) {
        case matrix::Membership::Join: groups.joined.push_back(&row); break;
        case matrix::Membership::Invite: groups.invited.push_back(&row); break;
        case matrix::Membership::Ban: groups.banned.push_back(&row); break;
        case matrix::Membership::Knock:
        case matrix::Membership::Leave: break;
        }
    }
    const auto byName = [](const RoomInfoMember* a, const RoomInfoMember* b) {
        if (a->sortName != b->sortName)
            return a->sortName < b->sortName;
        return a->userId < b->userId;
    };
    std::sort(groups.joined.begin(), groups.joined.end(), [&](const RoomInfoMember* a, const RoomInfoMember* b) {
        const bool aSelf = a->userId == viewerId;
        const bool bSelf = b->userId == viewerId;
        if (aSelf != bSelf)
            return aSelf;
        if (a->powerLevel != b->powerLevel)
            return a->powerLevel > b->powerLevel;
        return byName(a, b);
    });
    std::sort(groups.invited.begin(), groups.invited.end(), byName);
    std::sort(groups.banned.begin(), groups.banned.end(), byName);
    return groups;
}

MemberGroups filterMemberGroups(const MemberGroups& sorted, const QString& query)
{
    if (query.isEmpty())
        return sorted;
    const QString folded = VietnameseText::fold(query);
    const auto filter = [&](const std::vector<const RoomInfoMember*>& from, std::vector<const RoomInfoMember*>& to) {
        for (const RoomInfoMember* row : from) {
            if (memberMatches(*row, query, folded))
                to.push_back(row);
        }
    };
    MemberGroups groups;
    filter(sorted.joined, groups.joined);
    filter(sorted.invited, groups.invited);
    filter(sorted.banned, groups.banned);
    return groups;
}

MemberGroups groupMembers(const std::vector<RoomInfoMember>& rows, const QString& query, const QString& viewerId)
{
    return filterMemberGroups(sortedMemberGroups(rows, viewerId), query);
}

QString membersHeading(L10n::Language language, std::optional<int> total)
{
    const QString count = total ? QString::number(*total) : u"?"_s;
    return L10n::pickFor(language, u"THÀNH VIÊN ("_s, u"MEMBERS ("_s, u"សមាជិក ("_s, u"成员 ("_s) + count + u")"_s;
}

} // namespace zv
