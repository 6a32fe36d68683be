#pragma once

#include "core/matrix/room_members.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// Where the signed-in user stands in a room: what the member menus offer depends on it.
struct MemberStanding
{
    QString ownUserId;
    // The client holds the room; every change of a membership needs it.
    bool hasRoom = false;
    int ownPower = 0;
    // The room's rules let the user remove members.
    bool canKick = false;

    bool isAdmin() const { return ownPower > 99; }
    bool isModerator() const { return ownPower >= 50; }
};

// One entry of a member's options menu: its key, its text, and whether a divider goes above it.
struct MemberMenuItem
{
    QString key;
    QString text;
    bool dividerBefore = false;

    friend bool operator==(const MemberMenuItem&, const MemberMenuItem&) = default;
};

// The role a power level gives: admin from 100, moderator from 50.
enum class MemberRole { member, moderator, admin };
MemberRole memberRoleOf(int power);

// The menu of one member: profile, direct chat (not oneself), the id to copy (shown cut after 18 characters),
// then by standing: revoking an invitation, lifting a ban, removing or banning a joined member of lower power.
std::vector<MemberMenuItem> memberMenuItems(const MemberStanding& standing, const QString& userId,
    matrix::Membership membership, int targetPower);

// The second line of a member's row: the role, else the invitation or ban, else "Thành viên".
QString memberStatusLine(int power, matrix::Membership membership);
// The role pill beside the name; empty for a plain member.
QString memberRolePill(int power);

// One row of the member list: a heading or a member.
struct MemberRow
{
    enum class Kind { hint, invitedHeading, bannedHeading, member };
    Kind kind = Kind::member;
    QString text = {}; // a heading's text
    QString userId = {};
    QString name = {};
    std::optional<QString> avatarUrl = {};
    int power = 0;
    matrix::Membership membership = matrix::Membership::Join;
    bool own = false;
};

// How a member's name, picture and power level are found.
struct MemberLookup
{
    std::function<QString(const QString& userId)> displayName;
    std::function<std::optional<QString>(const QString& userId)> avatarUrl;
    std::function<int(const QString& userId)> powerLevel;
};

// The list of a snapshot in entry order: the hint, the joined members, then "ĐANG CHỜ THAM GIA (<n>)" with the
// invited and "ĐÃ BỊ CHẶN KHỎI NHÓM" with the banned; other memberships are left out.
std::vector<MemberRow> memberRows(const std::optional<RoomMembersSnapshot>& snapshot, const QString& ownUserId,
    const MemberLookup& lookup);

// The loading and failure lines: "(<loaded>/<total>)" with "?" for an unknown count.
QString memberLoadingLine(std::optional<int> loaded, std::optional<int> total);
QString memberLoadFailedLine(std::optional<int> loaded, std::optional<int> total);

} // namespace zv
