#include "core/matrix/social/social_follows.h"

#include "core/matrix/room_tool_json.h"
#include "platform/json/qt_json.h"

#include <QUrl>

namespace zv::socialfollows {

namespace {

using nlohmann::json;
using roomtools::utf8;

json followingMap(const std::optional<json>& current)
{
    if (!current)
        return json::object();
    const json& following = platform::json::memberOrNull(*current, "following");
    return following.is_object() ? following : json::object();
}

json friendsContent(const QStringList& friends, const MicroDateTime& now)
{
    return json{{"accepted_friends", platform::json::toJsonArray(friends)}, {"updated_at", utf8(now.toIso8601String())}};
}

} // namespace

json followEntry(const std::optional<QString>& publicRoomId, const std::optional<QString>& storyRoomId,
    const QString& publicAlias, const QString& storyAlias, const MicroDateTime& now)
{
    json entry = json::object();
    if (publicRoomId && !publicRoomId->isEmpty())
        entry["public_room_id"] = utf8(*publicRoomId);
    if (storyRoomId && !storyRoomId->isEmpty())
        entry["story_room_id"] = utf8(*storyRoomId);
    entry["public_alias"] = utf8(publicAlias);
    entry["story_alias"] = utf8(storyAlias);
    entry["followed_at"] = utf8(now.toIso8601String());
    return entry;
}

json withFollow(const std::optional<json>& current, const QString& userId, const json& entry, const MicroDateTime& now)
{
    json following = followingMap(current);
    following[utf8(userId)] = entry;
    return json{{"following", std::move(following)}, {"updated_at", utf8(now.toIso8601String())}};
}

json withoutFollow(const std::optional<json>& current, const QString& userId, const MicroDateTime& now)
{
    json following = followingMap(current);
    following.erase(utf8(userId));
    return json{{"following", std::move(following)}, {"updated_at", utf8(now.toIso8601String())}};
}

QStringList acceptedFriends(const std::optional<json>& current)
{
    if (!current)
        return {};
    return platform::json::toQStringList(platform::json::memberOrNull(*current, "accepted_friends"));
}

json withFriend(const std::optional<json>& current, const QString& userId, const MicroDateTime& now)
{
    QStringList friends = acceptedFriends(current);
    friends.removeDuplicates();
    if (!friends.contains(userId))
        friends.append(userId);
    return friendsContent(friends, now);
}

json withoutFriend(const std::optional<json>& current, const QString& userId, const MicroDateTime& now)
{
    QStringList friends = acceptedFriends(current);
    friends.removeAll(userId);
    friends.removeDuplicates();
    return friendsContent(friends, now);
}

QString decodedUserId(const QString& argument)
{
    return QUrl::fromPercentEncoding(argument.toUtf8()).trimmed();
}

} // namespace zv::socialfollows
