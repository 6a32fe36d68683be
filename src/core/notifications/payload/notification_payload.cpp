#include "core/notifications/payload/notification_payload.h"

#include "platform/json/qt_json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::optional<QString> firstText(const QVariantMap& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto found = map.constFind(QString::fromLatin1(key));
        if (found == map.constEnd() || found->isNull())
            continue;
        if (found->typeId() != QMetaType::QString)
            throw std::invalid_argument(std::string("not a text: ") + key);
        return found->toString();
    }
    return std::nullopt;
}

bool nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

QVariant orNull(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

} // namespace

NotificationPayload NotificationPayload::fromMap(const QVariantMap& map)
{
    NotificationPayload payload;
    payload.roomId = firstText(map, {"room_id", "roomId", "room"});
    payload.eventId = firstText(map, {"event_id", "eventId", "event"});
    payload.senderId = firstText(map, {"sender", "sender_id", "senderId"});
    payload.senderName = firstText(map, {"sender_display_name", "senderName", "sender_name"});
    payload.body = firstText(map, {"content", "body", "message"}).value_or(QString());
    payload.roomName = firstText(map, {"room_name", "roomName", "name"});
    payload.route = firstText(map, {"route", "path"});
    payload.targetUserId = firstText(map, {"target_user_id", "targetUserId", "user_id", "userId", "recipient",
                                           "recipient_id", "account_id"});
    payload.socialPostId = firstText(map, {"social_post_id", "socialPostId"});
    payload.socialCommentId = firstText(map, {"social_comment_id", "socialCommentId"});
    payload.socialKind = firstText(map, {"social_kind", "socialKind"});
    payload.isEncrypted = map.value(u"type"_s).toString() == u"m.room.encrypted";
    payload.receivedAt = QDateTime::currentDateTime();
    payload.data = map;
    return payload;
}

NotificationPayload NotificationPayload::fromPush(const QVariantMap& data, const QDateTime& sentAt)
{
    const NotificationPayload full = fromMap(data);
    NotificationPayload payload;
    payload.roomId = full.roomId;
    payload.eventId = full.eventId;
    payload.senderId = full.senderId;
    payload.senderName = full.senderName;
    payload.body = full.body;
    payload.roomName = full.roomName;
    payload.isEncrypted = full.isEncrypted;
    payload.receivedAt = sentAt.isValid() ? sentAt : full.receivedAt;
    return payload;
}

QVariantMap NotificationPayload::toMap() const
{
    QVariantMap map{{u"room_id"_s, orNull(roomId)},
                    {u"event_id"_s, orNull(eventId)},
                    {u"sender"_s, orNull(senderId)},
                    {u"sender_display_name"_s, orNull(senderName)},
                    {u"body"_s, body}};
    const auto optional = [&](const QString& key, const std::optional<QString>& value) {
        if (value)
            map.insert(key, *value);
    };
    optional(u"room_name"_s, roomName);
    optional(u"route"_s, route);
    optional(u"target_user_id"_s, targetUserId);
    optional(u"social_post_id"_s, socialPostId);
    optional(u"social_comment_id"_s, socialCommentId);
    optional(u"social_kind"_s, socialKind);
    map.insert(u"is_encrypted"_s, isEncrypted);
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool NotificationPayload::isSocial() const
{
    if (nonEmpty(socialKind) || nonEmpty(socialPostId))
        return true;
    if (route && (route->startsWith(u"/posts/") || route->startsWith(u"/social-profile/") || *route == u"/feed"))
        return true;
    return roomId && roomId->startsWith(u"social_post:");
}

QString encodeNavigationPayload(const NotificationPayload& payload)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(payload.toMap())).toJson(QJsonDocument::Compact));
}

QString encodeLocalNavigationPayload(const NotificationPayload& payload)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    const auto add = [&](const char* key, const std::optional<QString>& value) {
        if (nonEmpty(value))
            object[key] = platform::json::toStdString(*value);
    };
    add("room_id", payload.roomId);
    add("event_id", payload.eventId);
    add("route", payload.route);
    add("target_user_id", payload.targetUserId);
    add("social_post_id", payload.socialPostId);
    add("social_comment_id", payload.socialCommentId);
    add("social_kind", payload.socialKind);
    return platform::json::toQString(object.dump());
}

NotificationPayload decodeNavigationPayload(const QString& text)
{
    try {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (document.isObject())
            return NotificationPayload::fromMap(document.object().toVariantMap());
    } catch (const std::exception&) {
        // A value of the wrong type: treated as text below.
    }
    NotificationPayload fallback;
    fallback.roomId = text;
    fallback.receivedAt = QDateTime::currentDateTime();
    return fallback;
}

} // namespace zv
