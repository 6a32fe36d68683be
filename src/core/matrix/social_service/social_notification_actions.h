#pragma once

#include "core/notifications/payload/notification_tap_handler.h"

#include <functional>

namespace zv {

class MatrixSocialService;

// The social network as a tap on a notification and its buttons reach it: the social service read afresh on
// every call (the source is asked each time, so the process's service can be set up after this object).
class SocialNotificationActions final : public NotificationSocialService
{
public:
    using ServiceSource = std::function<MatrixSocialService&()>;

    explicit SocialNotificationActions(ServiceSource service);

    bool isSocialRoomId(const QString& roomId) const override;
    // The post (its id and room), the comment the id named and the user of a profile like; none when the id
    // leads nowhere. The lookup's failure reaches the caller, which counts it as no result.
    QCoro::Task<std::optional<ResolvedPost>> resolveAndFetchPostById(QString id, QString roomHint) override;
    // A refusal of the service reaches the caller.
    QCoro::Task<void> addComment(QString postId, std::optional<QString> replyToCommentId, QString roomHint,
                                 QString text) override;
    QCoro::Task<void> sendReaction(QString key, QString targetEventId, std::optional<QString> roomId) override;
    QCoro::Task<void> markNotificationsReadInAccountData(QStringList ids) override;

private:
    ServiceSource service_;
};

} // namespace zv
