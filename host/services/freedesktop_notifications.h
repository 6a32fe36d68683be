#pragma once

#include "platform/notify/notification_slots.h"
#include "platform/services/local_notification_service.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace zv::host {

// Desktop notifications through the freedesktop notification server on the session bus, and the badge
// count through the launcher-entry signal that docks and panels read.
//
// The app's own notification ids and group keys map to the server's ids, so that showing one again replaces
// it in place (replaces_id) and one conversation stays one popup. What the server can do is asked once
// (GetCapabilities): replies typed into the popup where it lists "inline-reply", bodies escaped where it reads
// markup. Calls for one notification (one key: its group or its id) run one after another, so a replacement never
// races the show it replaces; shows of a key that pile up while one is on its way are merged into the newest.
class FreedesktopNotifications final : public QObject, public platform::LocalNotificationService
{
    Q_OBJECT
public:
    // The server's bus name can be changed for tests; the desktop's server owns the standard one.
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString service = QStringLiteral("org.freedesktop.Notifications"));

    // Pictures are scaled down to this many pixels a side before they are sent.
    static constexpr int kMaxImageSide = 256;

    void show(const platform::LocalNotification& notification, std::function<void(quint32, QString)> done) override;
    void cancel(quint32 id) override;
    void withdraw(quint32 appId) override;
    void cancelAll() override;
    void setBadgeCount(int count) override;
    void setActivationHandler(std::function<void(const platform::NotificationActivation&)> handler) override;

private Q_SLOTS:
    void onActionInvoked(quint32 id, const QString& actionKey);
    void onReplied(quint32 id, const QString& text);
    void onClosed(quint32 id, quint32 reason);

private:
    struct Operation
    {
        std::optional<platform::LocalNotification> notification; // none: withdraw appId
        quint32 appId = 0;
        // Every caller whose show was merged into this one, and the app ids of those shows.
        std::vector<std::function<void(quint32, QString)>> done;
        std::vector<quint32> mergedAppIds;
    };

    void enqueue(const QString& key, Operation operation);
    void runNext(const QString& key);
    void runAll();
    void sendNotify(const QString& key, Operation operation);
    void finish(const QString& key);
    QVariantMap hintsFor(const platform::LocalNotification& notification) const;
    void activate(quint32 id, const QString& actionKey, const QString& text);

    QDBusConnection bus_;
    QString service_;
    std::optional<QStringList> capabilities_;
    bool askingCapabilities_ = false;
    // Per key, the calls waiting for the one on its way; keys with a call on its way.
    QHash<QString, std::deque<Operation>> queues_;
    QSet<QString> busy_;
    // The key of an app id whose show is queued or on its way.
    QHash<quint32, QString> queuedKeys_;
    quint64 anonymous_ = 0;
    platform::NotificationSlots slots_;
    // Notifications shown without an app id or group: server id -> payload.
    QHash<quint32, QString> payloads_;
    // Server id -> the key of the action that takes typed text, for replies typed into the popup.
    QHash<quint32, QString> replyActions_;
    std::function<void(const platform::NotificationActivation&)> handler_;
};

} // namespace zv::host
