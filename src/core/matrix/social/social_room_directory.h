#pragma once

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>

#include <optional>

namespace matrix {
class Room;
}

namespace zv {

// What the room service reads of the social network: which rooms belong to it (they never show in the room
// list), which users are locked (deactivated or banned there), and the profiles it knows for users.
// Implemented by the social service; the room service runs without one (no social rooms, nobody locked).
class SocialRoomDirectory
{
public:
    virtual ~SocialRoomDirectory() = default;

    // A room of the social network (its feed, timelines, stories or partitions); false on any error.
    virtual bool isSocialRoom(const matrix::Room& room) const = 0;
    virtual const QSet<QString>& globalDeactivatedUsers() const = 0;
    virtual const QSet<QString>& globalBannedSocialUsers() const = 0;
    // The extended profile of the user ("display_name", "displayname", "full_name", "name", "avatar_url"),
    // else the details kept for a deactivated user; none when neither is known.
    virtual std::optional<nlohmann::json> globalUserExtendedProfile(const QString& userId) const = 0;
    virtual std::optional<nlohmann::json> globalDeactivatedUserDetails(const QString& userId) const = 0;

    // Locked: deactivated or banned from the social network.
    bool isLockedUser(const QString& userId) const
    {
        return globalDeactivatedUsers().contains(userId) || globalBannedSocialUsers().contains(userId);
    }
};

} // namespace zv
