#pragma once

#include "core/matrix/presence/presence_presentation.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace zv::platform::http {
class HttpClient;
}

namespace zv {

// One presence fetch that failed for a reason the user can be told.
class PresenceFetchException : public std::runtime_error
{
public:
    explicit PresenceFetchException(PresenceUnknownReason reason);
    PresenceUnknownReason reason() const noexcept { return reason_; }

private:
    PresenceUnknownReason reason_;
};

// The presence status answer of the homeserver read into a presentation: 401/403 restricted, 429 rate-limited,
// any other status than 200 or a body that is JSON but not an object a network error, and a `presence` other
// than "online", "unavailable" or "offline" restricted (all as PresenceFetchException). An offline user's
// last-active time is `now` minus `last_active_ago`. The body is decoded with the charset of `contentType`
// (Latin-1 for one not known); without a charset UTF-8 for application/json, Latin-1 otherwise. A body that is
// not JSON or a `last_active_ago` that is not a number throws std::runtime_error.
PresencePresentation readPresenceStatusAnswer(int status, const QByteArray& contentType, const QByteArray& body,
    const QDateTime& now);

// The address of another user's presence status on the homeserver: its scheme, host and port, the user id
// encoded whole as one path segment.
QUrl presenceStatusUrl(const QUrl& homeserver, const QString& userId);

// GET of the user's presence status with the session's access token, read by readPresenceStatusAnswer at
// the time `now` gives when the answer arrives. Without a homeserver or a token nothing is sent (restricted).
QCoro::Task<PresencePresentation> fetchPresenceStatus(std::shared_ptr<platform::http::HttpClient> http,
    QUrl homeserver, QString accessToken, QString userId, std::function<QDateTime()> now);

} // namespace zv
