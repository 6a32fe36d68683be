#pragma once

#include "core/notifications/notification_delivery.h"
#include "platform/services/local_notification_service.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace zv {

// The app's notification delivery while the notification subsystem is not there: OS notifications go to the
// desktop's notification service, one per event, and the settings are the defaults. This platform has no
// background push handler, so no event is ever claimed by a summary, there is no summary to update and no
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

    CurrentUser currentUser_;
    NotificationSource source_;
    std::shared_ptr<platform::LocalNotificationService> service_;
    // Event id -> the id the desktop gave its notification (0 while it is being shown).
    QHash<QString, quint32> shown_;
    // Event id -> its room, for the events in shown_.
    QHash<QString, QString> shownRooms_;
    QStringList shownOrder_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
