#include "core/matrix/rooms/media_send_intent.h"

#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/client/client.h"

namespace zv {

MediaSendIntent::MediaSendIntent(qint64 generation, matrix::Client* client, std::optional<QString> userId,
    QString roomId)
    : sessionGeneration_(generation)
    , client_(client)
    , userId_(std::move(userId))
    , roomId_(std::move(roomId))
{
}

matrix::Client* MediaSendIntent::client() const
{
    return client_.data();
}

MediaSendIntent MediaSendIntent::capture(const MatrixService& service, std::optional<QString> userId, QString roomId)
{
    return MediaSendIntent(service.sessionGeneration(), service.currentClient(), std::move(userId), std::move(roomId));
}

bool MediaSendIntent::isCurrent(const MatrixService& service, const std::optional<QString>& userId) const
{
    // A client that was deleted reads as null here; the generation moved with it.
    return sessionGeneration_ == service.sessionGeneration() && userId_ == userId
        && client_.data() == service.currentClient();
}

} // namespace zv
