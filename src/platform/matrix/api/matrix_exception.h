#pragma once

#include "platform/http/http_error.h"
#include "platform/http/http_headers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>

namespace matrix {

// The homeserver answered with a status outside 2xx (or with a 2xx answer that is unusable). Carries what the
// server said: errcode and error from a standard error body, retry_after_ms from the body or the Retry-After
// header, and the whole parsed body (a 401 body of user-interactive auth holds session, flows, completed and
// params). A body that is not JSON gives an empty errcode and a null body, never a crash.
class MatrixException : public std::exception
{
public:
    MatrixException(int status, QString errcode, QString error, std::optional<qint64> retryAfterMs = std::nullopt,
        nlohmann::json body = nullptr);

    // Reads an error response. `where` (e.g. "POST /_matrix/client/v3/login", never a URL with a query) is only
    // used in what().
    static MatrixException fromResponse(int status, const zv::platform::http::HttpHeaders& headers,
        QByteArrayView body, const QString& where = {});
    // A 2xx answer the client cannot use: not JSON, or a required member missing. errcode stays empty.
    static MatrixException malformedResponse(int status, const QString& what);

    int status() const { return status_; }
    QString errcode() const { return errcode_; }
    QString error() const { return error_; }
    std::optional<qint64> retryAfterMs() const { return retryAfterMs_; }
    // The parsed body; null when the body was not JSON.
    const nlohmann::json& body() const { return body_; }

    bool is(const char* code) const { return errcode_ == QLatin1String(code); }
    // 401 with flows: the server asks for user-interactive auth (see uia.h).
    bool isUiaRequired() const;
    // 413 or M_TOO_LARGE: an upload or an event larger than the server accepts.
    bool isTooLarge() const;
    // 415: the server refuses the content type (media of a type it does not take).
    bool isUnsupportedType() const;
    // 429 or M_LIMIT_EXCEEDED, also when an interceptor made it up.
    bool isRateLimited() const;
    // M_NOT_FOUND, or a 404 that is not M_UNRECOGNIZED.
    bool isNotFound() const;
    bool isForbidden() const;
    bool isUnrecognized() const;
    // The server said yes, but its answer was unusable (see malformedResponse).
    bool isMalformedResponse() const { return status_ >= 200 && status_ < 300; }

    const char* what() const noexcept override { return what_.constData(); }

private:
    void describe(const QString& where);

    int status_ = 0;
    QString errcode_;
    QString error_;
    std::optional<qint64> retryAfterMs_;
    nlohmann::json body_;
    QByteArray what_;
};

// The request got no response: connection refused or reset, time-outs, redirect trouble, cancellation, or an
// interceptor's refusal. kind() is the HTTP layer's reason. The message names the request with its query
// values masked, never a token.
class NetworkError : public std::exception
{
public:
    NetworkError(zv::platform::http::HttpErrorKind kind, QString message);
    explicit NetworkError(const zv::platform::http::HttpError& error);

    zv::platform::http::HttpErrorKind kind() const { return kind_; }
    QString code() const { return zv::platform::http::toString(kind_); }
    QString message() const { return message_; }
    bool isTimeout() const;

    const char* what() const noexcept override { return what_.constData(); }

private:
    zv::platform::http::HttpErrorKind kind_;
    QString message_;
    QByteArray what_;
};

// The delay a Retry-After header asks for, in milliseconds: delta-seconds or an HTTP date. nullopt when the
// value is absent, malformed or in the past.
std::optional<qint64> parseRetryAfter(const QByteArray& value);

} // namespace matrix
