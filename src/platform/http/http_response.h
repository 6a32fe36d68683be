#pragma once

#include "platform/http/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zv::platform::http {

// The body of a response as it arrives. next() yields the chunks in order and nothing after the last one; it
// throws HttpError when the body fails (stall, total time-out, broken connection, cancel). A reader pauses the
// transfer by not calling next(): the transport stops reading once its bounded buffer is full. Wrappers (see
// HttpInterceptor::afterHeaders) hold the body they wrap and may turn conditions into errors.
class HttpBody
{
public:
    virtual ~HttpBody() = default;

    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Stops the transfer; a waiting and every later next() throws HttpError (cancelled).
    virtual void cancel() = 0;
};

// Status line and headers of the final response (after redirects).
struct HttpResponseHead {
    int status = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    QUrl url;  // the URL the response came from, after redirects

    bool isSuccess() const { return status >= 200 && status < 300; }
    // The charset parameter of Content-Type, lower-case; empty when there is none.
    QByteArray charset() const;
};

// A response with its whole body in memory.
struct HttpResponse : HttpResponseHead {
    QByteArray body;

    // The body decoded by the charset of Content-Type; UTF-8 when none is given or the charset is unknown.
    QString text() const;
};

// A response whose body is read chunk by chunk, for bodies that should not be held in memory at once.
struct HttpStreamedResponse : HttpResponseHead {
    std::unique_ptr<HttpBody> body;
};

// Reads the rest of a streamed body into memory.
QCoro::Task<HttpResponse> readAll(HttpStreamedResponse response);

// A streamed response whose body is the given in-memory body, e.g. to hand a rebuilt response on.
HttpStreamedResponse toStreamed(HttpResponse response);

// A body served from memory in one chunk.
std::unique_ptr<HttpBody> makeMemoryBody(QByteArray data);

} // namespace zv::platform::http
