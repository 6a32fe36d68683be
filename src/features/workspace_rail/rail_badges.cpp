#include "features/workspace_rail/rail_badges.h"

using namespace Qt::StringLiterals;

namespace zv {

RailBadges RailBadges::from(const QList<RailRoom>& rooms)
{
    RailBadges badges;
    for (const RailRoom& room : rooms) {
        if (room.isSpace)
            continue;
        int adds = 0;
        if (room.membership == RailRoom::Membership::invite) {
            adds = 1;
            ++badges.invitations;
        } else if (room.membership == RailRoom::Membership::join && room.unreadCount > 0) {
            adds = room.unreadCount;
            badges.unreadByRoom.insert(room.id, room.unreadCount);
        }
        badges.total += adds;
        (room.isDirect ? badges.direct : badges.groups) += adds;
    }
    return badges;
}

int RailBadges::forSpace(const QStringList& roomIdsInSpace) const
{
    int sum = 0;
    for (const QString& id : roomIdsInSpace)
        sum += unreadByRoom.value(id, 0);
    return sum;
}

QString railCountText(int count)
{
    return count >= 100 ? u"99+"_s : QString::number(count);
}

} // namespace zv
