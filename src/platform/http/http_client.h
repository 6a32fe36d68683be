#pragma once

#include "platform/http/http_interceptor.h"
#include "platform/http/http_request.h"
#include "platform/http/http_response.h"
#include "platform/http/http_transport.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace zv::platform::http {

// Sends requests through a transport, with interceptors around each request. On top of the transport it
// applies the request's time-outs (HttpError header-timeout, body-stall, timeout-total) and follows redirects:
// at most request.redirectLimit of them (301, 302, 303, 307, 308), never from https to http and never to a
// scheme other than http(s) (redirect-refused), without the Authorization header once the origin changes, and
// as a bodiless GET after 303 (and after 301 or 302 for a POST).
// A response with any status is a response; HttpError means there is none. Exceptions thrown by interceptors
// reach the caller unchanged. A call keeps what it needs, so the client may be destroyed while calls run.
class HttpClient
{
public:
    // Sends through transport; over the network (NetworkTransport) when none is given.
    explicit HttpClient(std::shared_ptr<HttpTransport> transport = {});

    // Adds an interceptor inside those added before it (see HttpInterceptor for the order of the hooks).
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    // The whole response, body in memory.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The response once its headers arrived; the body is read from response.body as it comes. The total and
    // body-stall time-outs keep running while the body is read.
    QCoro::Task<HttpStreamedResponse> sendStreamed(HttpRequest request);

private:
    std::shared_ptr<HttpTransport> transport_;
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
};

} // namespace zv::platform::http
