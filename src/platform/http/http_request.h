#pragma once

#include "platform/http/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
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

// How a caller withdraws a request it sent, whenever it likes: while the request waits for its headers as well
// as while its body is read. The call then ends with HttpError (cancelled). One handle may serve several requests
// one after another. Main thread only.
class HttpCancellation {
public:
    // Idempotent: the listeners hear of the first call only.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // Calls `onCancel` once the handle is cancelled, at once when it already is. Hand the answer to unsubscribe().
    quint64 subscribe(std::function<void()> onCancel);
    void unsubscribe(quint64 id);

private:
    bool cancelled_ = false;
    quint64 next_ = 0;
    std::map<quint64, std::function<void()>> listeners_;
};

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
    // None: the request can be stopped only by cancelling its body, once its headers came.
    std::shared_ptr<HttpCancellation> cancellation;

    // Scheme, host and port, e.g. "https://hs.example:8448"; default ports are left out.
    QString origin() const;
    QString path() const { return url.path(); }
    bool isMultipart() const { return !multipart.empty(); }
};

// The origin (scheme, host, port) of a URL in the form HttpRequest::origin gives.
QString originOf(const QUrl& url);

} // namespace zv::platform::http
