#include "platform/matrix/api/matrix_api.h"

#include "platform/http/http_error.h"
#include "platform/json/qt_json.h"

#include <QCoro/QCoroTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace matrix {

namespace http = zv::platform::http;

std::optional<nlohmann::json> RawResponse::json() const
{
    return zv::platform::json::parseJson(body);
}

Api::Api(std::shared_ptr<http::HttpClient> http, QUrl homeserver, QString accessToken)
    : http_(http ? std::move(http) : std::make_shared<http::HttpClient>())
    , accessToken_(std::move(accessToken))
{
    setHomeserver(std::move(homeserver));
}

void Api::setHomeserver(QUrl homeserver)
{
    // A base path ends without a slash, so that paths starting with "/" append to it.
    QString basePath = homeserver.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    homeserver.setPath(basePath);
    homeserver.setQuery(QString());
    homeserver.setFragment(QString());
    if (homeserver != homeserver_)
        serverVersions_.reset();
    homeserver_ = std::move(homeserver);
}

QString Api::encodeSegment(const QString& segment)
{
    if (segment == u"."_s || segment == u".."_s)
        throw std::invalid_argument("a URL path segment may not be \".\" or \"..\"");
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString Api::path(PathSegments segments)
{
    QString result;
    for (const QString& segment : segments.segments())
        result += u'/' + encodeSegment(segment);
    return result;
}

QString Api::clientPath(PathSegments segments, const QString& version)
{
    return u"/_matrix/client/"_s + encodeSegment(version) + path(std::move(segments));
}

QUrl Api::url(const QString& path, const Query& query) const
{
    QUrl result = homeserver_;
    result.setPath(homeserver_.path() + path, QUrl::StrictMode);
    if (!query.empty()) {
        QByteArray encoded;
        for (const auto& [name, value] : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        result.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return result;
}

http::HttpRequest Api::buildRequest(const ApiRequest& request) const
{
    http::HttpRequest out;
    out.method = request.method;
    out.url = url(request.path, request.query);
    out.headers = request.headers;
    out.body = request.body;
    if (!request.contentType.isEmpty())
        out.headers.set("Content-Type", request.contentType);
    if (request.options.authenticated && !accessToken_.isEmpty())
        out.headers.set("Authorization", "Bearer " + accessToken_.toUtf8());
    out.timeouts.total = request.options.timeout;
    out.timeouts.headerWait = request.options.headerTimeout;
    out.timeouts.bodyStall = request.options.stallTimeout;
    out.context = request.options.context;
    return out;
}

QCoro::Task<RawResponse> Api::send(ApiRequest request)
{
    // The client is held for the whole call, so replacing it meanwhile does not pull it away.
    const std::shared_ptr<http::HttpClient> client = http_;
    const bool authenticated = request.options.authenticated && !accessToken_.isEmpty();
    if (authenticated && isAccessTokenRejected()) {
        RawResponse refused{401, {}, rejection_};
        refused.headers.set("Content-Type", "application/json");
        co_return refused;
    }
    const QString token = accessToken_;
    for (int attempt = 0;; ++attempt) {
        http::HttpResponse response;
        try {
            const http::HttpRequest httpRequest = buildRequest(request);
            auto call = client->send(httpRequest);
            response = co_await call;
        } catch (const http::HttpError& error) {
            throw NetworkError(error);
        }
        RawResponse raw{response.status, std::move(response.headers), std::move(response.body)};
        if (authenticated && raw.status == 401
            && MatrixException::fromResponse(raw.status, raw.headers, raw.body).is("M_UNKNOWN_TOKEN")) {
            rejectedToken_ = token;
            rejection_ = raw.body;
        }
        if (raw.status != 429 || attempt >= request.options.rateLimitRetries)
            co_return raw;
        const auto limited = MatrixException::fromResponse(raw.status, raw.headers, raw.body);
        std::chrono::milliseconds delay = request.options.defaultRetryDelay;
        if (limited.retryAfterMs())
            delay = std::chrono::milliseconds(*limited.retryAfterMs());
        if (delay > request.options.maxRetryDelay)
            co_return raw;
        auto pause = QCoro::sleepFor(delay);
        co_await pause;
    }
}

void Api::throwIfError(const RawResponse& response, const QByteArray& method, const QString& path)
{
    if (!response.isSuccess())
        throw MatrixException::fromResponse(response.status, response.headers, response.body,
            QString::fromLatin1(method) + u' ' + path);
}

QCoro::Task<nlohmann::json> Api::requestJson(ApiRequest request)
{
    auto call = requestJsonWithBody(std::move(request));
    JsonResponse response = co_await call;
    co_return std::move(response.json);
}

QCoro::Task<JsonResponse> Api::requestJsonWithBody(ApiRequest request)
{
    const QByteArray method = request.method;
    const QString path = request.path;
    auto call = send(std::move(request));
    RawResponse response = co_await call;
    throwIfError(response, method, path);
    JsonResponse answer;
    if (response.body.trimmed().isEmpty()) {
        answer.json = nlohmann::json::object();
        co_return answer;
    }
    auto parsed = response.json();
    if (!parsed) {
        throw MatrixException::malformedResponse(response.status,
            u"The server's response is not valid JSON ("_s + QString::fromLatin1(method) + u' ' + path + u')');
    }
    answer.json = std::move(*parsed);
    answer.body = std::move(response.body);
    co_return answer;
}

QCoro::Task<nlohmann::json> Api::request(QByteArray method, QString path, Query query,
    std::optional<nlohmann::json> body, RequestOptions options)
{
    ApiRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.query = std::move(query);
    if (body) {
        request.body = QByteArray::fromStdString(body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        request.contentType = "application/json";
    }
    request.options = std::move(options);
    return requestJson(std::move(request));
}

} // namespace matrix
