#include "platform/http/http_client.h"

#include "platform/http/http_error.h"
#include "platform/http/network_transport.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>

using namespace Qt::StringLiterals;

namespace zv::platform::http {

namespace {

QString millis(std::chrono::milliseconds duration)
{
    return QString::number(duration.count()) + u"ms"_s;
}

// The time limits of one call. When one runs out, or the reader cancels, it cancels the exchange being waited
// on and remembers why, so that the cancellation is reported as what caused it.
class CallClock
{
public:
    explicit CallClock(const HttpRequest& request)
        : method_(request.method)
        , url_(request.url)
        , timeouts_(request.timeouts)
    {
        arm(total_, timeouts_.total, HttpErrorKind::TotalTimeout);
        arm(header_, timeouts_.headerWait, HttpErrorKind::HeaderTimeout);
        arm(stall_, timeouts_.bodyStall, HttpErrorKind::BodyStall);
        if (timeouts_.total)
            total_.start();
        if (timeouts_.headerWait)
            header_.start();
        if (request.cancellation) {
            cancellation_ = request.cancellation;
            subscription_ = cancellation_->subscribe([this] { expire(HttpErrorKind::Cancelled); });
        }
    }

    ~CallClock()
    {
        if (cancellation_)
            cancellation_->unsubscribe(subscription_);
    }

    CallClock(const CallClock&) = delete;
    CallClock& operator=(const CallClock&) = delete;

    // The exchange a time-out cancels, and the URL it is for.
    void watch(HttpExchange* exchange, const QUrl& url)
    {
        exchange_ = exchange;
        url_ = url;
        if (expired_)
            exchange_->cancel();
    }
    void unwatch() { exchange_ = nullptr; }

    void headersArrived() { header_.stop(); }
    void readerWaiting()
    {
        if (timeouts_.bodyStall)
            stall_.start();
    }
    void readerServed() { stall_.stop(); }
    void bodyEnded()
    {
        total_.stop();
        stall_.stop();
    }
    void cancel() { expire(HttpErrorKind::Cancelled); }

    // Throws what stopped the call, if anything did.
    void throwIfExpired() const
    {
        if (expired_)
            throw HttpError(*expired_, method_, url_, describe(*expired_));
    }

private:
    void arm(QTimer& timer, std::optional<std::chrono::milliseconds> limit, HttpErrorKind kind)
    {
        if (!limit)
            return;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
        timer.setInterval(*limit);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, kind] { expire(kind); });
    }

    void expire(HttpErrorKind kind)
    {
        if (expired_)
            return;
        expired_ = kind;
        total_.stop();
        header_.stop();
        stall_.stop();
        if (exchange_)
            exchange_->cancel();
    }

    QString describe(HttpErrorKind kind) const
    {
        switch (kind) {
        case HttpErrorKind::TotalTimeout:
            return u"HTTP request timed out after "_s + millis(*timeouts_.total);
        case HttpErrorKind::HeaderTimeout:
            return u"HTTP request timed out after "_s + millis(*timeouts_.headerWait)
                + u" waiting for the response headers"_s;
        case HttpErrorKind::BodyStall:
            return u"HTTP response stream stalled for "_s + millis(*timeouts_.bodyStall);
        default:
            return u"HTTP request cancelled"_s;
        }
    }

    QByteArray method_;
    QUrl url_;
    HttpTimeouts timeouts_;
    QTimer total_;
    QTimer header_;
    QTimer stall_;
    HttpExchange* exchange_ = nullptr;
    std::optional<HttpErrorKind> expired_;
    std::shared_ptr<HttpCancellation> cancellation_;
    quint64 subscription_ = 0;
};

// The body of the final exchange, read under the call's clock.
class ClockedBody final : public HttpBody
{
public:
    ClockedBody(std::unique_ptr<HttpExchange> exchange, std::unique_ptr<CallClock> clock)
        : exchange_(std::move(exchange))
        , clock_(std::move(clock))
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        clock_->throwIfExpired();
        if (ended_)
            co_return std::nullopt;
        clock_->readerWaiting();
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await exchange_->next();
        } catch (const HttpError&) {
            clock_->readerServed();
            clock_->throwIfExpired();
            throw;
        }
        clock_->readerServed();
        if (!chunk) {
            ended_ = true;
            clock_->bodyEnded();
        }
        co_return chunk;
    }

    void cancel() override { clock_->cancel(); }

private:
    std::unique_ptr<HttpExchange> exchange_;
    std::unique_ptr<CallClock> clock_;  // declared after exchange_: its timers go first
    bool ended_ = false;
};

bool isHttpScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The URL a response redirects to; nothing when it is not a redirect to follow.
std::optional<QUrl> redirectTarget(const HttpResponseHead& head, const QUrl& from)
{
    static constexpr std::array kRedirects{301, 302, 303, 307, 308};
    if (std::find(kRedirects.begin(), kRedirects.end(), head.status) == kRedirects.end())
        return std::nullopt;
    const QByteArray location = head.headers.value("Location").trimmed();
    if (location.isEmpty())
        return std::nullopt;
    const QUrl target = from.resolved(QUrl::fromEncoded(location));
    if (!target.isValid())
        return std::nullopt;
    return target;
}

// The request that follows a redirect, under the rules in http_client.h.
HttpRequest redirected(const HttpRequest& from, int status, const QUrl& target)
{
    if (!isHttpScheme(target)) {
        throw HttpError(HttpErrorKind::RedirectRefused, from.method, from.url,
                        u"Redirect to an unsupported URL scheme refused"_s);
    }
    if (from.url.scheme().toLower() == u"https" && target.scheme().toLower() == u"http")
        throw HttpError(HttpErrorKind::RedirectRefused, from.method, from.url, u"Redirect from https to http refused"_s);

    HttpRequest next = from;
    next.url = target;
    if (originOf(target) != originOf(from.url))
        next.headers.remove("Authorization");
    const bool becomesGet = (status == 303 && from.method != "HEAD")
        || ((status == 301 || status == 302) && from.method == "POST");
    if (becomesGet) {
        next.method = "GET";
        next.body.clear();
        next.multipart.clear();
        next.headers.remove("Content-Type");
        next.headers.remove("Content-Length");
    }
    return next;
}

// Sends one request through the transport, following redirects, under the request's time limits.
QCoro::Task<HttpStreamedResponse> transfer(std::shared_ptr<HttpTransport> transport, HttpRequest request)
{
    auto clock = std::make_unique<CallClock>(request);
    int redirects = 0;
    for (;;) {
        auto exchange = transport->start(request);
        clock->watch(exchange.get(), request.url);
        HttpResponseHead head;
        try {
            head = co_await exchange->head();
        } catch (const HttpError&) {
            clock->unwatch();
            clock->throwIfExpired();
            throw;
        }
        const std::optional<QUrl> target = redirectTarget(head, request.url);
        if (!target) {
            clock->headersArrived();
            HttpStreamedResponse response;
            static_cast<HttpResponseHead&>(response) = std::move(head);
            response.url = request.url;
            response.body = std::make_unique<ClockedBody>(std::move(exchange), std::move(clock));
            co_return response;
        }
        clock->unwatch();
        exchange.reset();
        if (++redirects > request.redirectLimit) {
            throw HttpError(HttpErrorKind::TooManyRedirects, request.method, request.url,
                            u"Too many redirects (limit "_s + QString::number(request.redirectLimit) + u')');
        }
        request = redirected(request, head.status, *target);
    }
}

void notifyFailure(const std::vector<std::shared_ptr<HttpInterceptor>>& interceptors, std::size_t count,
                   const HttpRequest& request, std::exception_ptr failure)
{
    while (count > 0)
        interceptors[--count]->onFailure(request, failure);
}

} // namespace

HttpClient::HttpClient(std::shared_ptr<HttpTransport> transport)
    : transport_(transport ? std::move(transport) : std::make_shared<NetworkTransport>())
{
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    interceptors_.push_back(std::move(interceptor));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    co_return co_await readAll(co_await sendStreamed(std::move(request)));
}

QCoro::Task<HttpStreamedResponse> HttpClient::sendStreamed(HttpRequest request)
{
    const auto transport = transport_;
    const auto interceptors = interceptors_;
    std::size_t passed = 0;  // interceptors whose beforeSend let the request through
    std::optional<HttpStreamedResponse> response;
    try {
        while (passed < interceptors.size() && !response) {
            HttpDecision decision = co_await interceptors[passed]->beforeSend(request);
            switch (decision.kind) {
            case HttpDecision::Kind::Proceed:
                ++passed;
                break;
            case HttpDecision::Kind::Answer:
                response = toStreamed(std::move(*decision.response));
                if (response->url.isEmpty())
                    response->url = request.url;
                break;
            case HttpDecision::Kind::Refuse:
                throw HttpError(HttpErrorKind::RefusedByInterceptor, request.method, request.url,
                                u"HTTP request refused: "_s + decision.reason);
            }
        }
        if (!response)
            response = co_await transfer(transport, request);
    } catch (...) {
        notifyFailure(interceptors, passed, request, std::current_exception());
        throw;
    }

    std::size_t unheard = passed;  // interceptors that have not yet seen the response
    try {
        while (unheard > 0) {
            co_await interceptors[unheard - 1]->afterHeaders(request, *response);
            --unheard;
        }
    } catch (...) {
        notifyFailure(interceptors, unheard - 1, request, std::current_exception());
        throw;
    }
    co_return std::move(*response);
}

} // namespace zv::platform::http
