#include "platform/matrix/api/media_api.h"

#include "platform/http/http_request.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/discovery_api.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

bool isIpv4(QStringView host)
{
    const auto parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const auto& part : parts) {
        if (part.size() > 3 || !allDigits(part) || part.toInt() > 255)
            return false;
    }
    return true;
}

bool isIpv6Literal(QStringView host)
{
    if (host.size() < 4 || !host.startsWith(u'[') || !host.endsWith(u']'))
        return false;
    const QStringView inner = host.mid(1, host.size() - 2);
    if (inner.size() < 2 || inner.size() > 45 || !inner.contains(u':'))
        return false;
    return std::all_of(inner.begin(), inner.end(), [](QChar c) {
        return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
    });
}

bool isDnsName(QStringView host)
{
    if (host.isEmpty() || host.size() > 255)
        return false;
    // A name of digits and dots only would be an IPv4 literal, and that was checked already.
    if (std::all_of(host.begin(), host.end(), [](QChar c) { return isAsciiDigit(c) || c == u'.'; }))
        return false;
    for (const auto& label : host.split(u'.')) {
        if (label.isEmpty())
            return false;
        for (QChar c : label) {
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-')
                return false;
        }
    }
    return true;
}

// The segments of an encoded URL path, each percent-decoded.
QStringList decodedSegments(const QUrl& url)
{
    QStringList segments;
    const QString encoded = url.path(QUrl::FullyEncoded);
    for (const auto& segment : encoded.split(u'/', Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(segment.toLatin1()));
    return segments;
}

QCoro::Task<MediaContent> fetch(Api& api, QString path, Query query, bool authenticated, RequestOptions options)
{
    ApiRequest request;
    request.path = std::move(path);
    request.query = std::move(query);
    request.options = std::move(options);
    // The token goes only to the authenticated media API of the Api's own homeserver.
    request.options.authenticated = authenticated;
    auto call = api.send(request);
    const RawResponse response = co_await call;
    Api::throwIfError(response, request.method, request.path);
    co_return MediaContent{response.body, response.headers.value("Content-Type")};
}

} // namespace

MxcUri::MxcUri(QString serverName, QString mediaId)
    : serverName_(std::move(serverName))
    , mediaId_(std::move(mediaId))
{
}

bool MxcUri::isValidServerName(const QString& serverName)
{
    QStringView host = serverName;
    const qsizetype bracketEnd = host.lastIndexOf(u']');
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon >= 0 && colon > bracketEnd) {
        const QStringView port = host.mid(colon + 1);
        if (port.size() > 5 || !allDigits(port) || port.toInt() > 65535)
            return false;
        host = host.left(colon);
    }
    return isIpv4(host) || isIpv6Literal(host) || isDnsName(host);
}

bool MxcUri::isValidMediaId(const QString& mediaId)
{
    return !mediaId.isEmpty() && std::all_of(mediaId.begin(), mediaId.end(), [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-';
    });
}

std::optional<MxcUri> MxcUri::parse(const QString& text)
{
    static const QString scheme = u"mxc://"_s;
    if (!text.startsWith(scheme))
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QString serverName = rest.left(slash).toString();
    const QString mediaId = rest.mid(slash + 1).toString();
    if (!isValidServerName(serverName) || !isValidMediaId(mediaId))
        return std::nullopt;
    return MxcUri(serverName, mediaId);
}

QString MxcUri::toString() const
{
    return u"mxc://"_s + serverName_ + u'/' + mediaId_;
}

std::optional<MxcUri> mxcFromMediaUrl(const Api& api, const QUrl& url)
{
    if (!url.isValid() || zv::platform::http::originOf(url) != zv::platform::http::originOf(api.homeserver()))
        return std::nullopt;
    QStringList segments = decodedSegments(url);
    const QStringList base = decodedSegments(api.homeserver());
    if (segments.mid(0, base.size()) != base)
        return std::nullopt;
    segments = segments.mid(base.size());
    // [_matrix, media, r0|v3|v1, download|thumbnail, server, id, ...] or
    // [_matrix, client, v1, media, download|thumbnail, server, id, ...]
    qsizetype kind = -1;
    if (segments.size() >= 6 && segments[0] == u"_matrix"_s && segments[1] == u"media"_s
        && (segments[2] == u"r0"_s || segments[2] == u"v3"_s || segments[2] == u"v1"_s))
        kind = 3;
    else if (segments.size() >= 7 && segments[0] == u"_matrix"_s && segments[1] == u"client"_s
             && segments[2] == u"v1"_s && segments[3] == u"media"_s)
        kind = 4;
    if (kind < 0 || (segments[kind] != u"download"_s && segments[kind] != u"thumbnail"_s))
        return std::nullopt;
    return MxcUri::parse(u"mxc://"_s + segments[kind + 1] + u'/' + segments[kind + 2]);
}

namespace {

QString downloadPath(const MxcUri& mxc, bool authenticated)
{
    return authenticated
        ? Api::clientPath({u"media"_s, u"download"_s, mxc.serverName(), mxc.mediaId()}, u"v1"_s)
        : Api::path({u"_matrix"_s, u"media"_s, u"v3"_s, u"download"_s, mxc.serverName(), mxc.mediaId()});
}

QString thumbnailPath(const MxcUri& mxc, bool authenticated)
{
    return authenticated
        ? Api::clientPath({u"media"_s, u"thumbnail"_s, mxc.serverName(), mxc.mediaId()}, u"v1"_s)
        : Api::path({u"_matrix"_s, u"media"_s, u"v3"_s, u"thumbnail"_s, mxc.serverName(), mxc.mediaId()});
}

Query thumbnailQuery(int width, int height, ThumbnailMethod method)
{
    return {{u"width"_s, QString::number(width)}, {u"height"_s, QString::number(height)},
        {u"method"_s, method == ThumbnailMethod::Crop ? u"crop"_s : u"scale"_s}};
}

} // namespace

QUrl mediaDownloadUrl(const Api& api, const MxcUri& mxc, bool authenticated)
{
    return api.url(downloadPath(mxc, authenticated));
}

QUrl mediaThumbnailUrl(const Api& api, const MxcUri& mxc, int width, int height, ThumbnailMethod method,
    bool authenticated)
{
    return api.url(thumbnailPath(mxc, authenticated), thumbnailQuery(width, height, method));
}

QCoro::Task<MxcUri> uploadMedia(Api& api, QByteArray data, QByteArray contentType, QString fileName,
    RequestOptions options)
{
    ApiRequest request;
    request.method = "POST";
    request.path = Api::path({u"_matrix"_s, u"media"_s, u"v3"_s, u"upload"_s});
    if (!fileName.isEmpty())
        request.query.emplace_back(u"filename"_s, fileName);
    request.body = std::move(data);
    if (contentType.isEmpty())
        request.contentType = "application/octet-stream";
    else
        request.contentType = std::move(contentType);
    request.options = std::move(options);
    auto call = api.requestJson(std::move(request));
    const auto json = co_await call;
    const QString contentUri = zv::platform::json::readString(json, "content_uri");
    auto mxc = MxcUri::parse(contentUri);
    if (!mxc)
        throw MatrixException::malformedResponse(200, u"The upload response has no valid content_uri"_s);
    co_return *mxc;
}

QCoro::Task<MediaContent> downloadMedia(Api& api, MxcUri mxc, RequestOptions options)
{
    auto versionsCall = knownVersions(api, options);
    const ServerVersions versions = co_await versionsCall;
    const bool authenticated = versions.supportsAuthenticatedMedia();
    const QString path = downloadPath(mxc, authenticated);
    auto call = fetch(api, path, {}, authenticated, std::move(options));
    co_return co_await call;
}

QCoro::Task<MediaContent> downloadThumbnail(Api& api, MxcUri mxc, int width, int height, ThumbnailMethod method,
    RequestOptions options)
{
    auto versionsCall = knownVersions(api, options);
    const ServerVersions versions = co_await versionsCall;
    const bool authenticated = versions.supportsAuthenticatedMedia();
    const QString path = thumbnailPath(mxc, authenticated);
    const Query query = thumbnailQuery(width, height, method);
    auto call = fetch(api, path, query, authenticated, std::move(options));
    co_return co_await call;
}

} // namespace matrix
