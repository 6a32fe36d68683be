#pragma once

#include <QString>

#include <optional>

namespace zv {

// The kinds of in-app banner: messages, social activity (posts, comments, stories, likes), connection and
// friend requests, and the app's own notices (invitations to groups, members joining, reminders).
enum class InAppNotificationType { message, social, friendRequest, system };

// One in-app banner.
struct InAppNotification
{
    QString id;
    QString title;
    QString body;
    std::optional<QString> roomId;
    InAppNotificationType type = InAppNotificationType::message;
    // Shown even for the room on screen and for rooms whose push rule says not to notify.
    bool forceShow = false;
    // Who caused it and where: shown beside the body.
    QString senderName;
    std::optional<QString> roomName;
    // The sender's avatar as an HTTP address.
    std::optional<QString> avatarUrl;
    // The social post it is about, for social banners.
    std::optional<QString> postId;
    // Where a tap on the banner leads, when not the room.
    std::optional<QString> route;
};

// Where services post in-app banners: the process-wide banner bus of the notification subsystem.
class InAppNotificationSink
{
public:
    virtual ~InAppNotificationSink() = default;

    // Posts a banner; never fails towards the caller.
    virtual void notify(const InAppNotification& notification) = 0;

    // The room open on screen (set by the screens); none when no room is shown.
    virtual std::optional<QString> openRoomId() const { return std::nullopt; }
    // The social post on screen (set by the screens); none when no post is shown.
    virtual std::optional<QString> openPostId() const { return std::nullopt; }
};

} // namespace zv
