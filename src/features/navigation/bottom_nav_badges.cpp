#include "features/navigation/bottom_nav_badges.h"

using namespace Qt::StringLiterals;

namespace zv {

int BottomNavBadges::countOf(int index) const
{
    switch (index) {
    case 0:
        return messages();
    case 1:
        return contacts();
    case 2:
        return feedNotifications;
    default:
        return 0;
    }
}

bool BottomNavBadges::dotOf(int index) const
{
    return index == 2 && feedNotifications == 0 && feedDot;
}

BottomNavBadges countBottomNavBadges(const std::optional<QList<BottomNavRoom>>& streamed,
                                     const std::optional<QList<BottomNavRoom>>& list, const FeedBadgeState& feed)
{
    BottomNavBadges badges;
    const QList<BottomNavRoom> rooms = streamed.value_or(list.value_or(QList<BottomNavRoom>{}));
    for (const BottomNavRoom& room : rooms) {
        if (room.isSpace)
            continue;
        if (room.membership == u"invite"_s)
            badges.invitations += 1;
        else if (room.membership == u"join"_s && room.unreadCount > 0)
            badges.unreadMessages += room.unreadCount;
    }
    badges.feedNotifications = feed.unreadNotificationsCount;
    badges.feedDot = feed.hasUnreadFeedContent;
    return badges;
}

QString bottomNavBadgeText(int count)
{
    return count >= 100 ? u"99+"_s : QString::number(count);
}

QString bottomNavLocation(int index)
{
    static const QStringList locations{u"/chat"_s, u"/contacts"_s, u"/feed"_s, u"/discover"_s, u"/profile"_s};
    return index >= 0 && index < locations.size() ? locations.at(index) : QString();
}

} // namespace zv
