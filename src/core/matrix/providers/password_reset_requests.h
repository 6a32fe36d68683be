#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

namespace zv {

class MatrixSessionAccess;

namespace platform::http {
class HttpClient;
}

// The requests of a forgotten-password reset. They go, without any access token, to the homeserver the reset
// was asked on, through the HTTP layer of the session's client (its time-outs and interceptors). Server
// refusals come out as MatrixRequestError, missing answers as network errors (std::exception).
class PasswordResetRequests
{
public:
    // The HTTP layer of the session's client; throws MatrixServiceError "Matrix client not initialized" when
    // the session has no client.
    static std::shared_ptr<platform::http::HttpClient> httpOf(MatrixSessionAccess* session);

    // POST account/password/email/requestToken with exactly "client_secret", "email" and "send_attempt";
    // answers the validation session id.
    static QCoro::Task<QString> requestToken(std::shared_ptr<platform::http::HttpClient> http, QUrl homeserver,
        QString clientSecret, QString email, int sendAttempt);

    // POST account/password, first with the e-mail identity credentials of the validation session.
    static QCoro::Task<void> changeWithEmail(std::shared_ptr<platform::http::HttpClient> http, QUrl homeserver,
        QString sid, QString clientSecret, QString newPassword);

    // The same request again, carrying only the user-interactive authentication session.
    static QCoro::Task<void> changeWithSession(std::shared_ptr<platform::http::HttpClient> http, QUrl homeserver,
        QString session, QString newPassword);
};

} // namespace zv
