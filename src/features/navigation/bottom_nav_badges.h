#pragma once

#include "features/navigation/bottom_nav_source.h"

#include <QList>
#include <QString>

#include <optional>

namespace zv {

// What the five tabs of the bottom bar show as badges.
struct BottomNavBadges
{
    int invitations = 0;
    int unreadMessages = 0;
    int feedNotifications = 0;
    bool feedDot = false;

    int messages() const { return invitations + unreadMessages; }
    int contacts() const { return invitations; }

    // The count of tab `index` (0 messages, 1 contacts, 2 feed; 0 for the others) and whether it shows the dot.
    int countOf(int index) const;
    bool dotOf(int index) const;

    bool operator==(const BottomNavBadges&) const = default;
};

// Counts invitations and unread messages over the rooms (the stream's latest value, else the list value, else
// none) and takes the feed's counts. Spaces count nothing; invitations count once whatever their unread count;
// joined rooms add their unread count; other memberships add nothing.
BottomNavBadges countBottomNavBadges(const std::optional<QList<BottomNavRoom>>& streamed,
                                     const std::optional<QList<BottomNavRoom>>& list, const FeedBadgeState& feed);

// The text of a count badge: the count, or "99+" from 100 on.
QString bottomNavBadgeText(int count);

// The location of each tab: "/chat", "/contacts", "/feed", "/discover", "/profile".
QString bottomNavLocation(int index);

} // namespace zv
