#include "core/notifications/push/push_account_stores.h"

#include "core/notifications/context/notification_context_writer_service.h"
#include "core/notifications/push/push_notification_service.h"

namespace zv {

PushAccountStores::PushAccountStores(PushNotificationService& push,
    std::shared_ptr<NotificationContextWriterService> writer)
    : push_(push)
    , writer_(std::move(writer))
{
}

void PushAccountStores::rememberActiveUser(const std::optional<QString>& userId)
{
    push_.pushRequests().rememberActiveUser(userId);
}

void PushAccountStores::clearPushRequests()
{
    push_.pushRequests().clearAll();
}

QCoro::Task<void> PushAccountStores::clearNotificationContext()
{
    if (writer_)
        writer_->clearAll();
    co_return;
}

} // namespace zv
