#pragma once

#include "core/time/micro_date_time.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// Follows and friends live only in the user's account data: "app.social.following" (followed users with the
// rooms joined for them) and "im.vanu.social.friends" (accepted friends). Every write replaces the whole content;
// these functions give that content.
namespace zv::socialfollows {

inline constexpr const char* kFollowingType = "app.social.following";
inline constexpr const char* kFriendsType = "im.vanu.social.friends";

// A followed user's entry: the room ids of the joins that succeeded (and passed the ownership test), both
// aliases and the time of the follow.
nlohmann::json followEntry(const std::optional<QString>& publicRoomId, const std::optional<QString>& storyRoomId,
    const QString& publicAlias, const QString& storyAlias, const MicroDateTime& now);

// {"following", "updated_at"}: the current map (when it is one) with the user set or removed.
nlohmann::json withFollow(const std::optional<nlohmann::json>& current, const QString& userId,
    const nlohmann::json& entry, const MicroDateTime& now);
nlohmann::json withoutFollow(const std::optional<nlohmann::json>& current, const QString& userId,
    const MicroDateTime& now);

// The text entries of "accepted_friends".
QStringList acceptedFriends(const std::optional<nlohmann::json>& current);
// {"accepted_friends", "updated_at"} with the friend added once, or removed.
nlohmann::json withFriend(const std::optional<nlohmann::json>& current, const QString& userId, const MicroDateTime& now);
nlohmann::json withoutFriend(const std::optional<nlohmann::json>& current, const QString& userId,
    const MicroDateTime& now);

// The user id of an unfollow given from a route: percent-decoded and trimmed.
QString decodedUserId(const QString& argument);

} // namespace zv::socialfollows
