#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace matrix {
class Event;
class Room;
}

namespace zv {

// The fixed Vietnamese texts of banners and OS notifications: invitations, the names of senders and rooms,
// the one-line preview of a message by its kind and the clean one-line form of a message body.

// A message body (plain text or HTML with reply fallbacks) as one clean line; "Bạn có tin nhắn mới" when
// nothing is left.
QString formatNotificationBody(const QString& text);

struct NotificationText
{
    QString title;
    QString body;
};

// The inviter's display name in the room; its id's local part when that name is missing or not showable;
// "Người dùng" when neither is. `room` may be null.
QString invitationInviterName(const matrix::Room* room, const QString& inviterId);
// The invited room's name; its display name when it has none; the inviter for a direct invitation and
// "Nhóm trò chuyện" for a group when neither is showable.
QString invitationRoomName(const matrix::Room* room, bool isDirect, const QString& inviterName);
// Banner and notification body with the notification title of an invitation.
NotificationText invitationNotification(bool isDirect, const QString& inviterName, const QString& roomName);

// Which texts a room name is for: a member-join banner falls back to "Nhóm trò chuyện", a message to nothing.
enum class NotificationRoomNameUse { memberJoinBanner, message };
// The room's m.room.name, else its display name; `room` may be null (empty text).
QString notificationRoomName(const matrix::Room* room, NotificationRoomNameUse use);

// Who sent an event, as a notification names and pictures them.
struct NotificationSender
{
    QString name;
    std::optional<QString> avatarMxc;
    std::optional<QString> avatarUrl; // download address of avatarMxc on `homeserver`
};
NotificationSender notificationSender(const matrix::Room* room, const QString& senderId, const QString& homeserver);

// The one-line preview of a message by its kind. `syncEvent` is the event as the sync brought it, `decrypted`
// its decrypted form when one was fetched (may be null) with `decryptedBody` its message body, and
// `cachedBodies` the bodies of the room's cached messages with the same event id, in list order.
QString notificationMessagePreview(const matrix::Event& syncEvent, const matrix::Event* decrypted,
    const std::optional<QString>& decryptedBody, const QStringList& cachedBodies);

// Title and body of a message notification: in a group (a room name that is not the sender's name) the room
// name is the title and the sender prefixes the preview.
struct MessageNotificationText
{
    bool isGroupChat = false;
    QString title;
    QString body;
};
MessageNotificationText messageNotificationText(const QString& roomName, const QString& senderName,
    const QString& preview);

} // namespace zv
