#pragma once

#include <QString>

#include <optional>

namespace zv {

// The kinds of in-app banner; system banners are the app's own notices (reminders) rather than messages.
enum class InAppNotificationType { message, system };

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
};

// Where services post in-app banners: the process-wide banner bus of the notification subsystem.
class InAppNotificationSink
{
public:
    virtual ~InAppNotificationSink() = default;

    // Posts a banner; never fails towards the caller.
    virtual void notify(const InAppNotification& notification) = 0;
};

} // namespace zv
