#pragma once

#include "platform/http/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <optional>
#include <vector>

namespace zv::platform::http {

// Time limits of one request; an unset limit does not apply.
struct HttpTimeouts {
    // From the start of the send until the last body byte (the whole exchange, redirects included).
    std::optional<std::chrono::milliseconds> total;
    // From the start of the send until the final response's headers arrived (redirects included).
    std::optional<std::chrono::milliseconds> headerWait;
    // Longest time a reader waiting for the next body chunk goes without one. The clock runs only while the
    // reader waits, so a reader that pauses (stops asking for chunks) is never taken for a stalled server.
    std::optional<std::chrono::milliseconds> bodyStall;
};

// One part of a multipart/form-data body: a field, or a file when fileName is set.
struct HttpFormPart {
    QByteArray name;
    QByteArray data;
    QString fileName;
    QByteArray contentType;
};

inline constexpr int kDefaultRedirectLimit = 5;

// A request as callers and interceptors see it. When multipart is not empty it is sent as the body
// (multipart/form-data) and body is ignored.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    std::vector<HttpFormPart> multipart;
    HttpTimeouts timeouts;
    int redirectLimit = kDefaultRedirectLimit;
    // A value of the caller's choosing that every interceptor hook and the transport see with the request.
    // The layer above uses it to tie all requests of one call together (which session, which operation).
    QVariant context;

    // Scheme, host and port, e.g. "https://hs.example:8448"; default ports are left out.
    QString origin() const;
    QString path() const { return url.path(); }
    bool isMultipart() const { return !multipart.empty(); }
};

// The origin (scheme, host, port) of a URL in the form HttpRequest::origin gives.
QString originOf(const QUrl& url);

} // namespace zv::platform::http
