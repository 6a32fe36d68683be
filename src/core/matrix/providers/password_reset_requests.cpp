#include "core/matrix/providers/password_reset_requests.h"

#include "core/matrix/accounts/matrix_request_error.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "platform/matrix/api/account_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Runs one request and turns the server's refusal into the session layer's error.
template <class T>
QCoro::Task<T> refusalsAsRequestErrors(QCoro::Task<T> request)
{
    try {
        co_return co_await std::move(request);
    } catch (const matrix::MatrixException& error) {
        throw MatrixRequestError(error.status(), error.errcode(), error.body(), error.what());
    }
}

QCoro::Task<void> refusalsAsRequestErrors(QCoro::Task<void> request)
{
    try {
        co_await std::move(request);
    } catch (const matrix::MatrixException& error) {
        throw MatrixRequestError(error.status(), error.errcode(), error.body(), error.what());
    }
}

} // namespace

std::shared_ptr<platform::http::HttpClient> PasswordResetRequests::httpOf(MatrixSessionAccess* session)
{
    matrix::Client* client = session ? session->currentClient() : nullptr;
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return client->httpClient();
}

QCoro::Task<QString> PasswordResetRequests::requestToken(std::shared_ptr<platform::http::HttpClient> http,
    QUrl homeserver, QString clientSecret, QString email, int sendAttempt)
{
    matrix::Api api(std::move(http), homeserver);
    matrix::EmailTokenRequest request;
    request.clientSecret = clientSecret;
    request.email = email;
    request.sendAttempt = sendAttempt;
    auto requesting = refusalsAsRequestErrors(matrix::requestEmailToken(api, matrix::EmailTokenPurpose::PasswordReset, request));
    const matrix::EmailTokenResponse answer = co_await std::move(requesting);
    co_return answer.sid;
}

QCoro::Task<void> PasswordResetRequests::changeWithEmail(std::shared_ptr<platform::http::HttpClient> http,
    QUrl homeserver, QString sid, QString clientSecret, QString newPassword)
{
    matrix::Api api(std::move(http), homeserver);
    nlohmann::json auth = {
        {"type", "m.login.email.identity"},
        {"threepid_creds", {{"sid", sid.toStdString()}, {"client_secret", clientSecret.toStdString()}}},
    };
    matrix::RequestOptions options;
    options.authenticated = false;
    auto changing = refusalsAsRequestErrors(matrix::changePassword(api, newPassword, false, std::move(auth), options));
    co_await std::move(changing);
}

QCoro::Task<void> PasswordResetRequests::changeWithSession(std::shared_ptr<platform::http::HttpClient> http,
    QUrl homeserver, QString session, QString newPassword)
{
    matrix::Api api(std::move(http), homeserver);
    nlohmann::json auth = {{"session", session.toStdString()}};
    matrix::RequestOptions options;
    options.authenticated = false;
    auto changing = refusalsAsRequestErrors(matrix::changePassword(api, newPassword, false, std::move(auth), options));
    co_await std::move(changing);
}

} // namespace zv
