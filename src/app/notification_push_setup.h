#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

namespace matrix {
class Client;
}

namespace zv {

class AccountNotificationStores;
class MatrixService;
class NotificationContextStore;
class NotificationContextWriterService;
class PushNotificationService;
class StoreOwnershipKeeper;

// The notification subsystem's services of the running application: the push service with its loopback gateway
// and background push thread, the lifecycle keeper of the foreground marker and store lease, and the
// notification context writer the room service feeds. One per application; the session hooks and the room
// service reach it through current().
class NotificationPushSetup final : public QObject
{
    Q_OBJECT

public:
    explicit NotificationPushSetup(MatrixService& matrix, QObject* parent = nullptr);
    ~NotificationPushSetup() override;

    // The living setup, or null.
    static NotificationPushSetup* current();

    PushNotificationService& push() const { return *push_; }
    StoreOwnershipKeeper& keeper() const { return *keeper_; }
    std::shared_ptr<NotificationContextWriterService> contextWriter() const { return writer_; }
    std::shared_ptr<AccountNotificationStores> accountStores() const { return accountStores_; }

    // The start-up steps.
    QCoro::Task<void> initializePushNotifications();
    QCoro::Task<void> startStoreOwnershipKeeper();
    void cancelBackgroundSummaryOnResume();
    void purgeNotificationContextIfDue();

private:
    std::unique_ptr<PushNotificationService> push_;
    std::unique_ptr<StoreOwnershipKeeper> keeper_;
    std::shared_ptr<NotificationContextStore> contextStore_;
    std::shared_ptr<NotificationContextWriterService> writer_;
    std::shared_ptr<AccountNotificationStores> accountStores_;
};

} // namespace zv
