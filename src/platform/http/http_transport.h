#pragma once

#include "platform/http/http_request.h"
#include "platform/http/http_response.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zv::platform::http {

// One request on the wire, from sending to the end of its body. Its body (HttpBody::next) is readable once
// head() returned. cancel() must make a pending head() or next() end promptly with HttpError; destroying the
// exchange stops the transfer.
class HttpExchange : public HttpBody
{
public:
    // The status line and headers; throws HttpError (network, cancelled) when there is no response.
    virtual QCoro::Task<HttpResponseHead> head() = 0;
};

// What really sends. It sends exactly the request given (one hop: redirects are answered, not followed) and
// applies no time limits; HttpClient does both on top, so a replacement transport gets them for free.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    virtual std::unique_ptr<HttpExchange> start(const HttpRequest& request) = 0;
};

} // namespace zv::platform::http
