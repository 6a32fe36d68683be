#include "host/services/freedesktop_notifications.h"

#include "host/services/registrations.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zv::host {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString service)
    : bus_(std::move(bus))
    , service_(std::move(service))
{
    bus_.connect(service_, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(quint32, QString)));
    bus_.connect(service_, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(quint32, quint32)));
}

void FreedesktopNotifications::show(const platform::LocalNotification& notification,
                                    std::function<void(quint32, QString)> done)
{
    // A click on the notification itself comes back as the "default" action.
    QStringList actions{kDefaultAction, QString()};
    for (const auto& action : notification.actions)
        actions << action.key << action.label;
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                      {QStringLiteral("desktop-entry"), QStringLiteral("i-zentrivo")}};
    if (notification.silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (!notification.iconPath.isEmpty())
        hints.insert(QStringLiteral("image-path"), notification.iconPath);

    auto message = QDBusMessage::createMethodCall(service_, kPath, kInterface, QStringLiteral("Notify"));
    message << QStringLiteral("Zentrivo") << quint32(0) << QString() << notification.title << notification.body << actions
            << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, payload = notification.payload, done = std::move(done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<quint32> reply = *call;
                if (reply.isError()) {
                    if (done)
                        done(0, reply.error().message());
                    return;
                }
                payloads_.insert(reply.value(), payload);
                if (done)
                    done(reply.value(), QString());
            });
}

void FreedesktopNotifications::cancel(quint32 id)
{
    bus_.asyncCall(QDBusMessage::createMethodCall(service_, kPath, kInterface, QStringLiteral("CloseNotification")) << id);
    payloads_.remove(id);
}

void FreedesktopNotifications::cancelAll()
{
    const auto ids = payloads_.keys();
    for (quint32 id : ids)
        cancel(id);
}

void FreedesktopNotifications::setBadgeCount(int count)
{
    auto signal = QDBusMessage::createSignal(QStringLiteral("/com/zentrivo/LauncherEntry"),
                                             QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("count"), qint64(qMax(0, count))},
                                 {QStringLiteral("count-visible"), count > 0}};
    signal << QStringLiteral("application://i-zentrivo.desktop") << properties;
    bus_.send(signal);
}

void FreedesktopNotifications::setActivationHandler(std::function<void(const platform::NotificationActivation&)> handler)
{
    handler_ = std::move(handler);
}

void FreedesktopNotifications::onActionInvoked(quint32 id, const QString& actionKey)
{
    // The server broadcasts actions of every application's notifications: answer only ours.
    const auto found = payloads_.constFind(id);
    if (found == payloads_.constEnd() || !handler_)
        return;
    handler_({id, actionKey == kDefaultAction ? QString() : actionKey, *found});
}

void FreedesktopNotifications::onClosed(quint32 id, quint32)
{
    payloads_.remove(id);
}

void registerLocalNotifications(const Registrar& registrar)
{
    registrar.provide(std::make_shared<FreedesktopNotifications>());
}

} // namespace zv::host
