#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>

namespace zv::platform::http {

// Why a request failed without an HTTP response to show for it. A response with any status code (4xx and 5xx
// included) is not an error at this level.
enum class HttpErrorKind {
    TotalTimeout,          // "timeout-total": the whole exchange took longer than the total time-out
    HeaderTimeout,         // "header-timeout": the response headers did not arrive in time
    BodyStall,             // "body-stall": no body bytes arrived for the stall time-out while the reader waited
    TooManyRedirects,      // "too-many-redirects": more redirects than the request allows (loops end here too)
    RedirectRefused,       // "redirect-refused": a redirect from https to http, or to a scheme other than http(s)
    Network,               // "network": connection refused or reset, host not found, TLS failure, truncated body
    Cancelled,             // "cancelled": the reader cancelled the body, or the transport went away
    RefusedByInterceptor,  // "refused-by-interceptor": an interceptor declined to let the request go out
};

QString toString(HttpErrorKind kind);

// A failed request. The message names the method and the URL with its query values masked (redactUrl), never
// a token. code() is the kind's stored name, e.g. "header-timeout".
class HttpError : public std::exception
{
public:
    // detail says what happened, e.g. "HTTP request timed out after 500ms"; the request (method and redacted
    // URL) is appended to it unless url is empty.
    HttpError(HttpErrorKind kind, const QByteArray& method, const QUrl& url, const QString& detail);

    HttpErrorKind kind() const { return kind_; }
    QString code() const { return toString(kind_); }
    QString message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    HttpErrorKind kind_;
    QString message_;
    QByteArray what_;
};

} // namespace zv::platform::http
