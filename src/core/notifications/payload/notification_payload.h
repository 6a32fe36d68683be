#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zv {

// The identity of a push or a notification: its room, event, sender, the route to open, the account it
// belongs to and the social ids. Every text may be absent.
struct NotificationPayload
{
    std::optional<QString> roomId;
    std::optional<QString> eventId;
    std::optional<QString> senderId;
    std::optional<QString> senderName;
    QString body;
    std::optional<QString> roomName;
    std::optional<QString> route;
    std::optional<QString> targetUserId;
    std::optional<QString> socialPostId;
    std::optional<QString> socialCommentId;
    std::optional<QString> socialKind;
    bool isEncrypted = false;
    QDateTime receivedAt;
    // The source map as received; empty for payloads the app builds itself.
    QVariantMap data;

    // Reads the first present key of each field's list ("room_id", "roomId", "room", ...). A present value
    // that is not text makes it fail with std::invalid_argument.
    static NotificationPayload fromMap(const QVariantMap& map);
    // A push's data map, as it came from outside: only its room and event ids are taken. Where a tap leads
    // and which account it acts for come only from payloads the app attached to its own notifications.
    static NotificationPayload fromPush(const QVariantMap& data, const QDateTime& sentAt);

    QVariantMap toMap() const;
    // A social post, comment, reaction or profile like rather than a chat message.
    bool isSocial() const;
};

// The navigation form: the JSON text of toMap().
QString encodeNavigationPayload(const NotificationPayload& payload);
// The form attached to the app's notifications: only the non-empty room, event, route, target user and
// social ids.
QString encodeLocalNavigationPayload(const NotificationPayload& payload);
// Never fails: text that is not a JSON object becomes a payload whose room id is the whole text.
NotificationPayload decodeNavigationPayload(const QString& text);

} // namespace zv
