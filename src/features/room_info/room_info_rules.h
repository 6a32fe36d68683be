#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/room_administration.h"
#include "core/matrix/room_members.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv {

// The role a power level gives in a group: 100 and up administrator, 50 to 99 moderator, below that member.
enum class RoomRole { admin, moderator, member };

RoomRole roleForLevel(qint64 level);

// The chip under the room's title that tells the viewer their own role.
struct RoleChip
{
    QString text;
    QString textColor;
    QString fillColor; // drawn at 15 % opacity
};

RoleChip roleChipFor(bool isDirect, qint64 ownLevel);

// Levels that the pane set itself by a role change. They win over the room's power levels until the room's
// m.room.power_levels is replaced by a newer event (another event id), or the pane shows another room; the
// newer event then holds whatever the server kept, ours or someone else's later change.
class PowerLevelOverrides
{
public:
    // Forgets every override once `power` comes from another event than the one the overrides were set over.
    void follow(const RoomPowerView& power);
    void set(const QString& userId, qint64 level, const RoomPowerView& over);
    void clear();
    // The override when there is one, else the level the room's power levels give.
    qint64 levelOf(const RoomPowerView& power, const QString& userId) const;
    bool contains(const QString& userId) const { return levels_.contains(userId); }
    bool isEmpty() const { return levels_.isEmpty(); }

private:
    QHash<QString, qint64> levels_;
    QString baseEventId_;
};

// What the member menu is decided on.
struct MemberMenuInput
{
    matrix::Membership membership = matrix::Membership::Join;
    bool isSelf = false;
    // The member's role as the row shows it (invited and banned rows pass false and level 0).
    bool isAdmin = false;
    bool isModerator = false;
    qint64 powerLevel = 0;
    qint64 viewerPowerLevel = 0;
    // The viewer is joined and at least at the room's kick level.
    bool viewerCanKick = false;
};

// The keys of the member menu's entries, in menu order ("view_profile", "direct_chat", "copy_id", "unban",
// "promote_admin", "promote_mod", "demote_member", "revoke_invite", "kick", "ban").
QStringList memberMenuKeys(const MemberMenuInput& input);

// "Sao chép ID: " and the id, cut after 18 characters with "…".
QString copyIdMenuLabel(const QString& userId);

// One member as the members block lists it.
struct RoomInfoMember
{
    QString userId;
    // Sanitised: never a raw id or a placeholder.
    QString displayName;
    QString avatarUrl;
    matrix::Membership membership = matrix::Membership::Join;
    qint64 powerLevel = 0;
    // Lower-cased display name and id, for sorting and the search, and the name with its accents folded.
    QString sortName;
    QString lowerId;
    QString foldedName;
};

// The shown name of a member: the client's name unless the sanitiser rejects it, else the id's local part.
QString memberShownName(const QString& userId, const QString& rawName);

// Rows for the snapshot's entries, details from `members` (the room's state); an entry the state does not
// name becomes a bare member with the entry's membership. Levels are the room's, with `overrides` applied.
std::vector<RoomInfoMember> memberRowsFor(const std::vector<RoomMemberEntry>& entries,
    const std::vector<RoomAdminMember>& members, const RoomPowerView& power, const PowerLevelOverrides& overrides);

// The members that pass the search, split by membership and sorted: joined with the viewer first, then higher
// level, then name and id; invited and banned by name and id. Other memberships are in no group.
struct MemberGroups
{
    std::vector<const RoomInfoMember*> joined;
    std::vector<const RoomInfoMember*> invited;
    std::vector<const RoomInfoMember*> banned;

    bool empty() const { return joined.empty() && invited.empty() && banned.empty(); }
};

// `query` is the trimmed, lower-cased search text; empty lets everyone pass.
MemberGroups groupMembers(const std::vector<RoomInfoMember>& rows, const QString& query, const QString& viewerId);

// The groups of every member, sorted once; a search then only filters them, keeping the order.
MemberGroups sortedMemberGroups(const std::vector<RoomInfoMember>& rows, const QString& viewerId);
MemberGroups filterMemberGroups(const MemberGroups& sorted, const QString& query);
// Whether the member passes the search: its name (as written or with accents folded) or its id holds the query.
bool memberMatches(const RoomInfoMember& row, const QString& query, const QString& foldedQuery);

// The heading of the members block: "THÀNH VIÊN (12)" in the catalogue's language; "?" while the count is unknown.
QString membersHeading(L10n::Language language, std::optional<int> total);

} // namespace zv
