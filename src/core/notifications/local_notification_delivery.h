#pragma once

#include "core/notifications/notification_delivery.h"
#include "platform/services/local_notification_service.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace zv {

class BackgroundPushDigest;
class PushRequestStore;

// The app's notification delivery while the notification subsystem is not there: OS notifications go to the
// desktop's notification service, one per event, and the settings are the defaults. With the alert-claim ledger
// set, events the background summary card announced are left to it; there is no summary to update here and no
// claim to promote. Main thread only.
class LocalNotificationDelivery final : public NotificationDelivery
{
public:
    // The desktop notification service; null or an exception when there is none.
    using NotificationSource = std::function<std::shared_ptr<platform::LocalNotificationService>()>;
    // The signed-in user id; empty when none.
    using CurrentUser = std::function<QString()>;

    // Notifications of events already shown are remembered up to this many.
    static constexpr int kMaxRemembered = 500;

    // An empty source takes the registered local notification service.
    explicit LocalNotificationDelivery(CurrentUser currentUser, NotificationSource notifications = {});
    ~LocalNotificationDelivery() override;

    // The main context's alert-claim ledger and background digest, once the background push handler runs on
    // this platform: events the summary card announced are left to it, and every notification shown here holds
    // a claim first, so that a push arriving afterwards does not alert for the same event again.
    struct AlertLedger
    {
        std::function<PushRequestStore*()> queue;
        std::function<BackgroundPushDigest*()> digest;
    };
    void setAlertLedger(AlertLedger ledger) { ledger_ = std::move(ledger); }

    QCoro::Task<bool> showNotification(OsNotificationRequest request) override;
    QCoro::Task<void> cancelForEvent(QString eventId, std::optional<QString> roomId) override;
    QCoro::Task<void> cancelForRoom(QString roomId) override;
    QCoro::Task<bool> promoteClaimedEventToRichNotification(OsNotificationRequest request) override;
    QCoro::Task<void> updateSummarySilently(SummaryNotificationUpdate update) override;
    QCoro::Task<bool> isClaimedBySummary(QString roomId, QString eventId, std::optional<QString> userId) override;
    QCoro::Task<bool> canUpdateClaim(QString roomId, QString eventId, bool allowPending) override;
    QCoro::Task<bool> isOnlyDigestEvent(QString roomId, QString eventId) override;
    NotificationSettings getSettingsForUser(const std::optional<QString>& userId) const override;
    QCoro::Task<std::optional<QByteArray>> resolveMediaPreview(QString userId, QString eventId,
        std::optional<matrix::Event> event) override;

private:
    std::shared_ptr<platform::LocalNotificationService> service();
    void remember(const QString& eventId, quint32 notificationId, const QString& roomId = {});

    PushRequestStore* ledgerQueue() const { return ledger_.queue ? ledger_.queue() : nullptr; }
    BackgroundPushDigest* ledgerDigest() const { return ledger_.digest ? ledger_.digest() : nullptr; }

    CurrentUser currentUser_;
    NotificationSource source_;
    AlertLedger ledger_;
    std::shared_ptr<platform::LocalNotificationService> service_;
    // Event id -> the id the desktop gave its notification (0 while it is being shown).
    QHash<QString, quint32> shown_;
    // Event id -> its room, for the events in shown_.
    QHash<QString, QString> shownRooms_;
    QStringList shownOrder_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
