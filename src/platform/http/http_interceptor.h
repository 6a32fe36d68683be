#pragma once

#include "platform/http/http_request.h"
#include "platform/http/http_response.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace zv::platform::http {

// What a before-send hook decided.
struct HttpDecision {
    enum class Kind { Proceed, Answer, Refuse };

    static HttpDecision proceed() { return {Kind::Proceed, std::nullopt, {}}; }
    // The request is not sent; this response stands in for the server's.
    static HttpDecision answer(HttpResponse response) { return {Kind::Answer, std::move(response), {}}; }
    // The request is not sent; the caller gets HttpError (refused-by-interceptor) with this reason.
    static HttpDecision refuse(QString reason) { return {Kind::Refuse, std::nullopt, std::move(reason)}; }

    Kind kind = Kind::Proceed;
    std::optional<HttpResponse> response;
    QString reason;
};

// Hooks around every request an HttpClient sends. Interceptors nest in the order they were added: the first
// added is the outermost. So beforeSend runs first to last, afterHeaders and onFailure last to first.
// Once an interceptor's beforeSend let a request through (Proceed), that interceptor hears exactly one of
// afterHeaders or onFailure for it. An interceptor that answers or refuses hears neither for that request, and
// interceptors after it are not asked at all.
// A hook may also throw its own exception: the caller gets it unchanged, and counts as onFailure for the
// interceptors further out.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;

    // Before the request goes out. The hook may change the request (URL, headers, body, time-outs, redirect
    // limit) in place, wait (e.g. for a free slot), refuse it, or answer it without the network.
    virtual QCoro::Task<HttpDecision> beforeSend(HttpRequest& request);

    // Once the final response's status and headers are known (also for an answer given further in). The hook
    // may look at them, wrap response.body in a body of its own (to watch, limit or fail the stream), or
    // replace the response altogether, e.g. after reading its body with readAll.
    virtual QCoro::Task<void> afterHeaders(const HttpRequest& request, HttpStreamedResponse& response);

    // The request failed before its response was handed out (time-out, network, redirect, refusal or an
    // exception of a hook further in). The failure then goes on to the caller unchanged. Failures while the
    // body is read reach the body's reader and any body wrapper, not this hook.
    virtual void onFailure(const HttpRequest& request, std::exception_ptr failure);
};

} // namespace zv::platform::http
