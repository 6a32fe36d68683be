#pragma once

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>

#include <optional>

// The user's own social rooms as they are created: a private root space linking a public wall, an encrypted
// friends wall and a story room. These builders make the requests and state contents; which room counts as the
// user's own wall is decided from facts the caller reads off the room.
namespace zv::socialrooms {

enum class SocialRoomKind { root, publicWall, friendsWall, story };

// "root", "public", "friends", "story".
QString partitionName(SocialRoomKind kind);

// Only the owner posts (and names, tops and describes the room); members comment and react. `creatorsImplicit`:
// the room version makes its creator the owner by itself (version 12 on) and refuses the creator in "users".
nlohmann::ordered_json buildTimelinePowerLevels(bool isStory, const QString& ownerId, bool creatorsImplicit);
// Megolm with a weekly rotation or every 100 messages.
nlohmann::ordered_json buildFriendsEncryptionState();
// {"partition", "owner", "version": "1.0"}.
nlohmann::ordered_json partitionContent(SocialRoomKind kind, const QString& ownerId);

// The /createRoom body of one of the four rooms. `aliasLocalpart`: the public wall's or story room's alias name
// (none to create without one, after the alias was refused as taken).
nlohmann::ordered_json createRoomRequest(SocialRoomKind kind, const QString& ownerId,
    const std::optional<QString>& aliasLocalpart, bool creatorsImplicit);

// m.space.child in the root space and m.space.parent in the new room, both via the homeserver's host.
nlohmann::ordered_json spaceChildContent(const QString& host);
nlohmann::ordered_json spaceParentContent(const QString& host);

// The second alias a wall is registered under: the prefix, the localpart without "=", ":" and the host.
QString secondAlias(SocialRoomKind kind, const QString& userId, const QString& host);
// The room's canonical alias and its alternates (text entries only).
QSet<QString> publishedRoomAliases(const std::optional<nlohmann::json>& canonicalAliasContent);
// {"alias": primary}, with "alt_aliases": [second] when it differs.
nlohmann::ordered_json canonicalAliasContent(const QString& primary, const QString& second);

// What is known of a room when deciding whether it is the user's own public or friends wall.
struct WallFacts
{
    QString roomId;
    QString canonicalAlias;
    bool isPage = false;
    QString createType;
    // The sender of m.room.create; empty when the create event is not known.
    QString creatorId;
    std::optional<nlohmann::json> partition;
    QString partitionSenderId;
    // The own public and friends wall ids recorded in the user's account data.
    QString recordedPublicRoomId;
    QString recordedFriendsRoomId;
    QString legacyCompanyFeedRoomId;
    // The user's public wall alias (with the homeserver's host as default domain).
    QString publicFullAlias;
};

// Whether the room is the user's own public or friends wall. Rooms recorded in the user's own account data are;
// otherwise a partition's "owner" or a matching alias counts only when the user created the room or sent its
// partition (anyone can write an owner text or take an alias).
bool isOwnedPersonalTimelineRoom(const WallFacts& room, const QString& userId);

} // namespace zv::socialrooms
