#pragma once

#include "core/matrix/accounts/account_notification_stores.h"

#include <memory>

namespace zv {

class NotificationContextWriterService;
class PushNotificationService;

// What the account vault asks of push when the active account changes or is signed out: the push queue remembers
// the active user for the background push handler, and a cleared session empties the queue, its alert claims and
// the room contexts.
class PushAccountStores final : public AccountNotificationStores
{
public:
    PushAccountStores(PushNotificationService& push, std::shared_ptr<NotificationContextWriterService> writer);

    void rememberActiveUser(const std::optional<QString>& userId) override;
    void clearPushRequests() override;
    QCoro::Task<void> clearNotificationContext() override;

private:
    PushNotificationService& push_;
    std::shared_ptr<NotificationContextWriterService> writer_;
};

} // namespace zv
