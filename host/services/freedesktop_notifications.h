#pragma once

#include "platform/services/local_notification_service.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace zv::host {

// Desktop notifications through the freedesktop notification server on the session bus, and the badge
// count through the launcher-entry signal that docks and panels read.
class FreedesktopNotifications final : public QObject, public platform::LocalNotificationService
{
    Q_OBJECT
public:
    // The server's bus name can be changed for tests; the desktop's server owns the standard one.
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString service = QStringLiteral("org.freedesktop.Notifications"));

    void show(const platform::LocalNotification& notification, std::function<void(quint32, QString)> done) override;
    void cancel(quint32 id) override;
    void cancelAll() override;
    void setBadgeCount(int count) override;
    void setActivationHandler(std::function<void(const platform::NotificationActivation&)> handler) override;

private Q_SLOTS:
    void onActionInvoked(quint32 id, const QString& actionKey);
    void onClosed(quint32 id, quint32 reason);

private:
    QDBusConnection bus_;
    QString service_;
    QHash<quint32, QString> payloads_;
    std::function<void(const platform::NotificationActivation&)> handler_;
};

} // namespace zv::host
