#pragma once

#include "platform/http/http_client.h"
#include "platform/http/http_headers.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/server_versions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace matrix {

// Query parameters in the order given; names and values are percent-encoded when the URL is built.
using Query = std::vector<std::pair<QString, QString>>;

struct RequestOptions {
    // Sends "Authorization: Bearer <access token>" when a token is set.
    bool authenticated = true;
    // The whole exchange; unset means no limit.
    std::optional<std::chrono::milliseconds> timeout;
    // Until the response headers arrive.
    std::optional<std::chrono::milliseconds> headerTimeout;
    // Longest pause between body chunks.
    std::optional<std::chrono::milliseconds> stallTimeout;
    // Handed to every interceptor with each request the call sends (HttpRequest::context).
    QVariant context;
    // How many times a 429 is retried after the delay the server asks for (0: never). A delay longer than
    // maxRetryDelay is not waited for; the 429 then comes back as it is.
    int rateLimitRetries = 0;
    std::chrono::milliseconds maxRetryDelay = std::chrono::seconds(30);
    // Used when a 429 names no delay.
    std::chrono::milliseconds defaultRetryDelay = std::chrono::seconds(1);
};

// The segments of a URL path, written as a braced list: Api::path({u"rooms"_s, roomId, u"state"_s}).
// Built by a variadic constructor rather than an initializer_list: GCC 12 cannot keep an initializer_list's
// array alive across a suspension, so only this form may sit inside a co_await expression. Other braced
// lists there (nlohmann::json{{...}}, Query{{...}}) fail to compile the same way: build them into locals first.
class PathSegments
{
public:
    template <class... Segment>
    PathSegments(const Segment&... segments)
    {
        segments_.reserve(sizeof...(Segment));
        (segments_.append(QString(segments)), ...);
    }
    PathSegments(QStringList segments)
        : segments_(std::move(segments))
    {
    }

    const QStringList& segments() const { return segments_; }

private:
    QStringList segments_;
};

// A request in full, for calls whose body or answer is not JSON (media) or whose status the caller reads.
struct ApiRequest {
    QByteArray method = "GET";
    // Already encoded: build it with Api::path / Api::clientPath.
    QString path;
    Query query;
    QByteArray body;
    QByteArray contentType;  // sent with a non-empty body, or when set
    zv::platform::http::HttpHeaders headers;
    RequestOptions options;
};

// A response as it came, whatever its status.
struct RawResponse {
    int status = 0;
    zv::platform::http::HttpHeaders headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status < 300; }
    // The body as JSON; nullopt when it is not JSON.
    std::optional<nlohmann::json> json() const;
};

// A JSON answer together with the body it was parsed from (for callers that keep parts of it as text).
struct JsonResponse {
    nlohmann::json json;
    QByteArray body;
};

// The request core of the Matrix client-server API: URLs from the homeserver base URL, the access token,
// JSON in and out, errors as MatrixException (server said no) or NetworkError (no answer). Endpoints are free
// functions taking an Api& (auth_api.h, profile_api.h, room_api.h, ...).
//
// Every request goes through the shared HttpClient, so its transport and interceptors see all traffic. Use it
// on one thread; the Api must outlive the calls it runs.
class Api
{
public:
    // http may be shared with other users of the same transport and interceptors; a null one is replaced by
    // a client of its own over the network.
    Api(std::shared_ptr<zv::platform::http::HttpClient> http, QUrl homeserver, QString accessToken = {});

    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    const std::shared_ptr<zv::platform::http::HttpClient>& http() const { return http_; }

    // Scheme, host, port and an optional base path, e.g. https://matrix.example.org
    QUrl homeserver() const { return homeserver_; }
    void setHomeserver(QUrl homeserver);

    QString accessToken() const { return accessToken_; }
    void setAccessToken(QString token) { accessToken_ = std::move(token); }
    bool hasAccessToken() const { return !accessToken_.isEmpty(); }
    // Whether the server answered a request with the current token 401 M_UNKNOWN_TOKEN. From then on an
    // authenticated request is not sent: it is answered here as the server answered (401 M_UNKNOWN_TOKEN with
    // the server's body), so a dead session reaches the homeserver no more, whoever still holds this Api.
    bool isAccessTokenRejected() const { return rejectedToken_ && *rejectedToken_ == accessToken_; }

    // What /versions advertised, once it was asked (see getVersions); callers choose paths by it.
    const std::optional<ServerVersions>& serverVersions() const { return serverVersions_; }
    void setServerVersions(ServerVersions versions) { serverVersions_ = std::move(versions); }

    // JSON call: throws MatrixException on a non-2xx status and NetworkError when there is no response.
    // A 2xx body that is empty gives an empty object; one that is not JSON throws MatrixException::malformedResponse.
    QCoro::Task<nlohmann::json> request(QByteArray method, QString path, Query query = {},
        std::optional<nlohmann::json> body = std::nullopt, RequestOptions options = {});

    // Sends `request` and parses its answer as request() does.
    QCoro::Task<nlohmann::json> requestJson(ApiRequest request);
    // The same, keeping the body beside the parsed answer (empty for an empty body).
    QCoro::Task<JsonResponse> requestJsonWithBody(ApiRequest request);

    // Any status comes back as a response; throws NetworkError only (and what interceptors throw).
    QCoro::Task<RawResponse> send(ApiRequest request);

    // The absolute URL of an encoded path and a query on the homeserver.
    QUrl url(const QString& path, const Query& query = {}) const;

    // Percent-encodes each segment (everything but A-Z a-z 0-9 - . _ ~) and joins them: "/a/b%2Fc".
    // Throws std::invalid_argument for a "." or ".." segment, which URL handling would turn into a
    // different path.
    static QString path(PathSegments segments);
    // "/_matrix/client/<version>" followed by path(segments).
    static QString clientPath(PathSegments segments, const QString& version = QStringLiteral("v3"));
    static QString encodeSegment(const QString& segment);

    // Throws MatrixException for a non-2xx response.
    static void throwIfError(const RawResponse& response, const QByteArray& method, const QString& path);

private:
    zv::platform::http::HttpRequest buildRequest(const ApiRequest& request) const;

    std::shared_ptr<zv::platform::http::HttpClient> http_;
    QUrl homeserver_;
    QString accessToken_;
    // The token the server refused, with the body of its refusal.
    std::optional<QString> rejectedToken_;
    QByteArray rejection_;
    std::optional<ServerVersions> serverVersions_;
};

} // namespace matrix
