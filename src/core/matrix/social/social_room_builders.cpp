#include "core/matrix/social/social_room_builders.h"

#include "core/matrix/room_tool_json.h"
#include "core/matrix/social/social_event_rules.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace zv::socialrooms {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using roomtools::utf8;

ordered_json stateEvent(const char* type, ordered_json content)
{
    ordered_json event = ordered_json::object();
    event["type"] = type;
    event["state_key"] = "";
    event["content"] = std::move(content);
    return event;
}

ordered_json single(const char* key, const char* value)
{
    ordered_json content = ordered_json::object();
    content[key] = value;
    return content;
}

QString partitionText(const std::optional<json>& partition, const char* key)
{
    if (!partition)
        return {};
    const json* value = vanujson::memberOrAlias(*partition, key, nullptr);
    return value ? vanujson::textForm(*value).trimmed() : QString();
}

} // namespace

QString partitionName(SocialRoomKind kind)
{
    switch (kind) {
    case SocialRoomKind::root:
        return u"root"_s;
    case SocialRoomKind::publicWall:
        return u"public"_s;
    case SocialRoomKind::friendsWall:
        return u"friends"_s;
    case SocialRoomKind::story:
        return u"story"_s;
    }
    return {};
}

ordered_json buildTimelinePowerLevels(bool isStory, const QString& ownerId, bool creatorsImplicit)
{
    ordered_json users = ordered_json::object();
    if (!creatorsImplicit)
        users[utf8(ownerId)] = 100;
    ordered_json events = ordered_json::object();
    events[isStory ? "app.social.story" : "app.social.post"] = 100;
    if (!isStory) {
        events["app.social.comment"] = 0;
        events["m.room.encrypted"] = 0;
    }
    events["m.reaction"] = 0;
    // Members take back their own emotions, votes, answers and comments by redacting them; without this the
    // redaction would need events_default.
    events["m.room.redaction"] = 0;
    for (const char* type : {"m.room.message", "m.room.name", "m.room.avatar", "m.room.topic", "app.social.profile",
             "app.social.partition"})
        events[type] = 100;

    ordered_json levels = ordered_json::object();
    levels["users"] = std::move(users);
    levels["users_default"] = 0;
    levels["events"] = std::move(events);
    levels["events_default"] = 50;
    for (const char* key : {"state_default", "invite", "kick", "ban", "redact"})
        levels[key] = 100;
    return levels;
}

ordered_json buildFriendsEncryptionState()
{
    ordered_json content = ordered_json::object();
    content["algorithm"] = "m.megolm.v1.aes-sha2";
    content["rotation_period_ms"] = 604'800'000;
    content["rotation_period_msgs"] = 100;
    return content;
}

ordered_json partitionContent(SocialRoomKind kind, const QString& ownerId)
{
    ordered_json content = ordered_json::object();
    content["partition"] = utf8(partitionName(kind));
    content["owner"] = utf8(ownerId);
    content["version"] = "1.0";
    return content;
}

ordered_json createRoomRequest(SocialRoomKind kind, const QString& ownerId, const std::optional<QString>& aliasLocalpart,
    bool creatorsImplicit)
{
    const bool isRoot = kind == SocialRoomKind::root;
    const bool isFriends = kind == SocialRoomKind::friendsWall;
    const bool isStory = kind == SocialRoomKind::story;
    const char* createType = isRoot ? "app.social.root" : isStory ? "app.social.story" : "app.social.timeline";
    const char* name = isRoot ? "Không gian Mạng xã hội Cá nhân"
        : kind == SocialRoomKind::publicWall ? "Bảng tin Công khai"
        : isFriends                          ? "Bảng tin Bạn bè"
                                             : "Tin 24h";
    const QString topic = isRoot || isStory ? QString::fromLatin1(createType)
                                            : u"app.social.timeline."_s + partitionName(kind);

    ordered_json creation = ordered_json::object();
    creation["type"] = createType;
    creation["m.federate"] = true;

    ordered_json initialState = ordered_json::array();
    if (!isRoot) {
        initialState.push_back(stateEvent("m.room.history_visibility",
            single("history_visibility", isFriends ? "shared" : "world_readable")));
        if (!isFriends) {
            initialState.push_back(stateEvent("m.room.join_rules", single("join_rule", "public")));
            initialState.push_back(stateEvent("m.room.guest_access", single("guest_access", "can_join")));
        } else {
            initialState.push_back(stateEvent("m.room.encryption", buildFriendsEncryptionState()));
        }
    }
    initialState.push_back(stateEvent("app.social.partition", partitionContent(kind, ownerId)));

    ordered_json request = ordered_json::object();
    request["preset"] = isRoot || isFriends ? "private_chat" : "public_chat";
    request["visibility"] = "private";
    request["name"] = name;
    request["topic"] = utf8(topic);
    if (aliasLocalpart && !isRoot && !isFriends)
        request["room_alias_name"] = utf8(*aliasLocalpart);
    request["invite"] = ordered_json::array();
    request["creation_content"] = std::move(creation);
    if (!isRoot)
        request["power_level_content_override"] = buildTimelinePowerLevels(isStory, ownerId, creatorsImplicit);
    request["initial_state"] = std::move(initialState);
    return request;
}

ordered_json spaceChildContent(const QString& host)
{
    ordered_json content = ordered_json::object();
    content["via"] = ordered_json::array({utf8(host)});
    return content;
}

ordered_json spaceParentContent(const QString& host)
{
    ordered_json content = spaceChildContent(host);
    content["canonical"] = true;
    return content;
}

QString secondAlias(SocialRoomKind kind, const QString& userId, const QString& host)
{
    const QString prefix = kind == SocialRoomKind::story ? u"#social_story_"_s : u"#social_timeline_"_s;
    return prefix + extractLocalpart(userId).remove(u'=') + u':' + host;
}

QSet<QString> publishedRoomAliases(const std::optional<json>& content)
{
    QSet<QString> aliases;
    if (!content || !content->is_object())
        return aliases;
    const json& alias = platform::json::memberOrNull(*content, "alias");
    if (alias.is_string())
        aliases.insert(platform::json::toQString(alias.get<std::string>()));
    const json& alternates = platform::json::memberOrNull(*content, "alt_aliases");
    if (alternates.is_array()) {
        for (const json& entry : alternates) {
            if (entry.is_string())
                aliases.insert(platform::json::toQString(entry.get<std::string>()));
        }
    }
    return aliases;
}

ordered_json canonicalAliasContent(const QString& primary, const QString& second)
{
    ordered_json content = ordered_json::object();
    content["alias"] = utf8(primary);
    if (second != primary)
        content["alt_aliases"] = ordered_json::array({utf8(second)});
    return content;
}

bool isOwnedPersonalTimelineRoom(const WallFacts& room, const QString& userId)
{
    if (userId.isEmpty())
        return false;
    if (!room.legacyCompanyFeedRoomId.isEmpty() && room.roomId == room.legacyCompanyFeedRoomId)
        return false;
    const QString alias = room.canonicalAlias.toLower();
    if (alias.contains(u"vanu_social_feed") || alias.startsWith(u"#social_story_"))
        return false;
    if (room.isPage || room.createType == u"app.social.story" || room.createType == u"app.social.root")
        return false;
    if (!room.roomId.isEmpty() && (room.roomId == room.recordedPublicRoomId || room.roomId == room.recordedFriendsRoomId))
        return true;
    // Past the user's own records, an owner text or an alias proves nothing by itself.
    const bool vouched = room.creatorId == userId || (room.partition && room.partitionSenderId == userId);
    if (room.partition && !partitionText(room.partition, "partition").isEmpty()) {
        const QString partition = partitionText(room.partition, "partition");
        if (partition == u"story")
            return false;
        if (partitionText(room.partition, "owner") == userId && (partition == u"public" || partition == u"friends"))
            return vouched;
    }
    return vouched && !alias.isEmpty() && alias == room.publicFullAlias.toLower();
}

} // namespace zv::socialrooms
