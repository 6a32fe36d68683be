#pragma once

#include "core/vanu/social_records.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

// What one row of the social activity list shows for an entry, worked out from the entry alone (plus the two
// people lookups): the painted tile and its tests read the same values.
struct SocialNotificationTileContent
{
    // The reaction's emoji, else the entry's trimmed emoji, else "👍".
    QString glyph;
    // None: the theme's primary colour.
    std::optional<QColor> accent;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString actionText;
    // The badge on the avatar: an icon ligature, or (reactions other than like and love) the glyph itself on a
    // neutral disc.
    QString badgeIcon;
    QString badgeText;
    bool badgeNeutral = false;
};

// The lookups a tile falls back on: the social service's name and cached avatar of a user.
struct SocialNotificationPeople
{
    std::function<QString(const QString& userId)> resolveName;
    std::function<std::optional<QString>(const QString& userId)> cachedAvatar;
};

SocialNotificationTileContent socialNotificationTile(const SocialNotificationItem& item,
    const SocialNotificationPeople& people);

// Where a tap on an entry leads.
struct SocialNotificationTarget
{
    // The actor whose profile opens; empty: the post opens.
    QString profileUserId;
    QString postId;
    std::optional<QString> commentId;
    QString roomId;
};
SocialNotificationTarget socialNotificationTarget(const SocialNotificationItem& item);
// The router location of a target: "/user/<id>" for a profile, else "/posts/<id>" with the comment and the room
// as query items when known. Every part is percent-encoded.
QString socialNotificationLocation(const SocialNotificationTarget& target);

// The popover's box under its anchor in a window of that size; an empty anchor means one that is not laid out.
struct SocialNotificationsPlacement
{
    int top = 60;
    int right = 20;
    int width = 416;
    int maxHeight = 300;
};
SocialNotificationsPlacement socialNotificationsPlacement(QSize window, QRect anchor);

// The wide windows show the popover; narrower ones open the full screen.
constexpr int kSocialNotificationsPopoverMinWidth = 760;

// The empty state's title and text for the unread-only switch.
struct SocialNotificationsEmptyText
{
    QString icon;
    QString title;
    QString text;
};
SocialNotificationsEmptyText socialNotificationsEmptyText(bool unreadOnly);

// The bell's badge: empty for none, the count up to 9, then "9+".
QString socialNotificationBadge(int unread);

} // namespace zv
