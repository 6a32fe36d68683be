#include "core/matrix/social_service/social_notification_actions.h"

#include "core/matrix/social_service/matrix_social_service.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A room a notification names, as the social service takes it: none when blank, and none for a
// "social_post:" record, which names a post rather than a Matrix room.
std::optional<QString> matrixRoomHint(const std::optional<QString>& roomId)
{
    const QString trimmed = roomId.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u"social_post:"_s))
        return std::nullopt;
    return trimmed;
}

std::optional<QString> nonBlankText(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

SocialNotificationActions::SocialNotificationActions(ServiceSource service)
    : service_(std::move(service))
{
}

bool SocialNotificationActions::isSocialRoomId(const QString& roomId) const
{
    return service_().isSocialRoomId(roomId);
}

QCoro::Task<std::optional<NotificationSocialService::ResolvedPost>>
SocialNotificationActions::resolveAndFetchPostById(QString id, QString roomHint)
{
    auto looking = service_().resolveAndFetchPostById(id, matrixRoomHint(roomHint));
    const MatrixSocialService::PostLookupResult found = co_await std::move(looking);
    ResolvedPost resolved;
    if (found.post && !found.post->id.isEmpty()) {
        resolved.postId = found.post->id;
        resolved.postRoomId = nonBlankText(found.post->roomId);
        resolved.commentId = nonBlankText(found.resolvedCommentId);
    }
    resolved.profileUserId = nonBlankText(found.resolvedProfileUserId);
    if (!resolved.postId && !resolved.profileUserId)
        co_return std::nullopt;
    co_return resolved;
}

QCoro::Task<void> SocialNotificationActions::addComment(QString postId, std::optional<QString> replyToCommentId,
                                                        QString roomHint, QString text)
{
    auto commenting = service_().addComment(postId, nonBlankText(replyToCommentId), matrixRoomHint(roomHint), text);
    co_await std::move(commenting);
}

QCoro::Task<void> SocialNotificationActions::sendReaction(QString key, QString targetEventId,
                                                          std::optional<QString> roomId)
{
    auto reacting = service_().sendReaction(key, targetEventId, matrixRoomHint(roomId));
    co_await std::move(reacting);
}

QCoro::Task<void> SocialNotificationActions::markNotificationsReadInAccountData(QStringList ids)
{
    auto marking = service_().markNotificationsReadInAccountData(ids);
    co_await std::move(marking);
}

} // namespace zv
