#pragma once

#include "platform/services/platform_service.h"

#include <QList>
#include <QString>

#include <functional>

namespace zv::platform {

struct NotificationAction
{
    QString key;   // returned when the user picks the action
    QString label;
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
};

// What the user did with a shown notification.
struct NotificationActivation
{
    quint32 id = 0;
    QString actionKey;  // empty for a plain click on the notification
    QString payload;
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
    virtual void cancelAll() = 0;
    virtual void setBadgeCount(int count) = 0;
    virtual void setActivationHandler(std::function<void(const NotificationActivation&)> handler) = 0;
};

} // namespace zv::platform
