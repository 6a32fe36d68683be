#include "core/notifications/banners/in_app_notification_service.h"

namespace zv {

InAppNotificationService& InAppNotificationService::instance()
{
    static InAppNotificationService service;
    return service;
}

std::shared_ptr<InAppNotificationSink> InAppNotificationService::sink()
{
    return std::shared_ptr<InAppNotificationSink>(&instance(), [](InAppNotificationSink*) {});
}

InAppNotificationService::InAppNotificationService(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<InAppNotification>();
}

void InAppNotificationService::showRoomOnScreen(const void* view, const QString& roomId)
{
    activeRoomView_ = view;
    activeRoomId_ = roomId;
}

void InAppNotificationService::leaveScreen(const void* view)
{
    if (view != activeRoomView_)
        return;
    activeRoomView_ = nullptr;
    activeRoomId_.reset();
}

bool InAppNotificationService::shouldDrop(const InAppNotification& item) const
{
    if (item.forceShow)
        return false;
    const QString roomId = item.roomId.value_or(QString());
    const bool social = item.type == InAppNotificationType::social;
    if (!social && item.roomId && activeRoomId_ && *item.roomId == *activeRoomId_)
        return true;
    if (social && item.postId && !item.postId->isEmpty() && activePostId && *item.postId == *activePostId)
        return true;
    if (!roomId.isEmpty() && muteCheck_) {
        const bool socialRoom = social && socialRoomCheck_ && socialRoomCheck_(roomId);
        if (!socialRoom && muteCheck_(roomId))
            return true;
    }
    return false;
}

void InAppNotificationService::notify(const InAppNotification& item)
{
    if (shouldDrop(item))
        return;
    emit notificationPosted(item);
}

} // namespace zv
