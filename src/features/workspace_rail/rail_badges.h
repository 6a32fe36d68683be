#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zv {

// One room of the account's room list as the rail counts it.
struct RailRoom
{
    enum class Membership { join, invite, leave, ban, knock };

    QString id;
    Membership membership = Membership::join;
    bool isDirect = false;
    bool isSpace = false;
    int unreadCount = 0;

    bool operator==(const RailRoom&) const = default;
};

// The rail's figures, from one pass over the room list, spaces left out: an invitation counts one, a joined
// room its unread count (a room only marked unread counts nothing), left and banned rooms nothing.
struct RailBadges
{
    int total = 0;
    int direct = 0;
    int groups = 0;
    int invitations = 0;
    // Joined rooms with at least one unread message.
    QHash<QString, int> unreadByRoom;

    static RailBadges from(const QList<RailRoom>& rooms);
    // A space's badge: the unread counts of its rooms (invitations inside it count nothing).
    int forSpace(const QStringList& roomIdsInSpace) const;
};

// A badge's text: the count up to 99, "99+" from 100.
QString railCountText(int count);

} // namespace zv
