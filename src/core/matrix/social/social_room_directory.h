#pragma once

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace matrix {
class Room;
}

namespace zv {

// An own post kept in the user's social account data, as far as notifications compare it.
struct SocialPostRef
{
    QString id;
};

// A comment of the user's comments index, as far as notifications compare it.
struct SocialCommentRef
{
    QString id;
    QString authorId;
};

// What the room service reads of the social network: which rooms belong to it (they never show in the room
// list), which users are locked (deactivated or banned there), the profiles it knows for users, and, for the
// notifications of social events, whom the user follows, the user's social preferences and own posts and
// comments.
// Implemented by the social service; the room service runs without one (no social rooms, nobody locked). The
// members with a body answer "nothing known" for a directory that does not keep that part.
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

    // A social page (a page's own room rather than a person's or a group's).
    virtual bool isSocialPageRoom(const matrix::Room&) const { return false; }
    // The configured room of the legacy company-wide feed; none when not configured.
    virtual std::optional<QString> legacyCompanyFeedRoomId() const { return std::nullopt; }
    // Followed, or an accepted friend.
    virtual bool isFollowingUser(const QString&) const { return false; }
    // The value of a key of the user's social preferences; none when missing or null.
    virtual std::optional<nlohmann::json> getPreference(const QString&) const { return std::nullopt; }
    // The name and the HTTP avatar address the social side knows for a user.
    virtual std::optional<QString> getCachedDisplayName(const QString&) const { return std::nullopt; }
    virtual std::optional<QString> getCachedAvatarUrl(const QString&) const { return std::nullopt; }
    // The user's own posts and comments kept in account data.
    virtual std::vector<SocialPostRef> loadPersonalPostsFromAccountData() const { return {}; }
    virtual std::vector<SocialCommentRef> loadCommentsFromAccountData() const { return {}; }
    // Another account became active: the social side drops what it keeps for the previous one.
    virtual void resetForNewAccount() {}

    // Locked: deactivated or banned from the social network.
    bool isLockedUser(const QString& userId) const
    {
        return globalDeactivatedUsers().contains(userId) || globalBannedSocialUsers().contains(userId);
    }
};

} // namespace zv
