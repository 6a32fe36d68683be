#pragma once

#include "platform/services/platform_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv::platform {

struct NotificationAction
{
    QString key;   // returned when the user picks the action
    QString label;
    // The action takes typed text (a reply): shown as an input field where the server offers one.
    bool textInput = false;
    QString placeholder;
};

struct LocalNotification
{
    QString title;
    QString body;
    QString group;      // notifications of one conversation share a group
    QString payload;    // handed back when the user opens the notification
    QString iconPath;   // a local image file, optional
    QList<NotificationAction> actions;
    bool silent = false;
    // The caller's own id of the notification: showing the same id again replaces the shown one in place, and
    // withdraw() removes it. 0 shows a new notification each time.
    quint32 appId = 0;
    // The app ids of earlier shows of the same group that this one stands for (they piled up and only the
    // newest is shown): withdrawing any of them counts as withdrawing one of this group's notifications.
    QList<quint32> mergedAppIds;
    // A picture shown with the notification (a media preview or the sender's avatar), encoded as PNG or
    // JPEG; empty for none.
    QByteArray image;
    // The conversation's latest lines, oldest first; when given they are shown as the body.
    QStringList conversationLines;
    // The sound when not silent: a sound file, else a sound of the desktop's theme; both empty for the
    // desktop's message sound.
    QString soundFile;
    QString soundName;
};

// What the user did with a shown notification.
struct NotificationActivation
{
    quint32 id = 0;
    QString actionKey;  // empty for a plain click on the notification
    QString payload;
    QString text;       // what the user typed into a reply field
    quint32 appId = 0;  // the caller's id of the notification, 0 when it gave none
};

// Desktop notifications and the application's badge count.
class LocalNotificationService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.local_notifications/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // Calls done with the notification's id, or 0 and an error text when it could not be shown.
    virtual void show(const LocalNotification& notification, std::function<void(quint32 id, QString error)> done) = 0;
    virtual void cancel(quint32 id) = 0;
    // Removes the notification shown under the caller's own id (LocalNotification::appId); nothing when none.
    virtual void withdraw(quint32 appId) { (void)appId; }
    virtual void cancelAll() = 0;
    virtual void setBadgeCount(int count) = 0;
    virtual void setActivationHandler(std::function<void(const NotificationActivation&)> handler) = 0;
};

} // namespace zv::platform
