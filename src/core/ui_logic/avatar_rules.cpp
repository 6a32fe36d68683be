#include "core/ui_logic/avatar_rules.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https"_s ? 443 : scheme == u"http"_s ? 80 : -1);
}

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == u"https"_s || scheme == u"http"_s) && !url.host().isEmpty();
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

// The percent-decoded path segments of a URL, without the leading empty one.
QStringList decodedSegments(const QUrl& url)
{
    QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    return segments;
}

bool isUsableSegment(const QString& segment)
{
    return !segment.isEmpty() && segment != u"."_s && segment != u".."_s && !segment.contains(u'/')
           && !segment.contains(u'\\');
}

// The server name and media id of a media download or thumbnail path, legacy or authenticated.
struct MediaPath
{
    bool legacyDownload = false;
    QString serverName;
    QString mediaId;
};

std::optional<MediaPath> mediaPathOf(const QUrl& url)
{
    const QStringList s = decodedSegments(url);
    MediaPath path;
    if (s.size() == 6 && s[0] == u"_matrix"_s && s[1] == u"media"_s && (s[2] == u"r0"_s || s[2] == u"v3"_s)
        && (s[3] == u"download"_s || s[3] == u"thumbnail"_s)) {
        path.legacyDownload = s[3] == u"download"_s;
        path.serverName = s[4];
        path.mediaId = s[5];
    } else if (s.size() == 7 && s[0] == u"_matrix"_s && s[1] == u"client"_s && s[2] == u"v1"_s
               && s[3] == u"media"_s && (s[4] == u"download"_s || s[4] == u"thumbnail"_s)) {
        path.serverName = s[5];
        path.mediaId = s[6];
    } else {
        return std::nullopt;
    }
    if (!isUsableSegment(path.serverName) || !isUsableSegment(path.mediaId))
        return std::nullopt;
    return path;
}

QString authenticatedDownload(const QUrl& homeserver, const QString& serverName, const QString& mediaId)
{
    const QString relative = u"_matrix/client/v1/media/download/"_s
                             + QString::fromUtf8(QUrl::toPercentEncoding(serverName, ":"))
                             + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(mediaId));
    return homeserver.resolved(QUrl(relative)).toString(QUrl::FullyEncoded);
}

} // namespace

const std::array<QRgb, 10>& AvatarRules::placeholderPalette()
{
    static const std::array<QRgb, 10> palette = {0xFF6366F1, 0xFF8B5CF6, 0xFFEC4899, 0xFFEF4444, 0xFFF97316,
                                                 0xFFF59E0B, 0xFF10B981, 0xFF14B8A6, 0xFF06B6D4, 0xFF3B82F6};
    return palette;
}

std::optional<QString> AvatarRules::resolveAvatarUrl(const std::optional<QString>& avatarUrl,
                                                     const std::optional<QUrl>& readyHomeserver)
{
    if (!avatarUrl || avatarUrl->trimmed().isEmpty())
        return std::nullopt;
    const QString url = avatarUrl->trimmed();
    const bool web = url.startsWith(u"http://"_s) || url.startsWith(u"https://"_s);
    if (web || !url.startsWith(u"mxc://"_s)) {
        if (web && readyHomeserver) {
            const QUrl parsed(url, QUrl::StrictMode);
            if (parsed.isValid() && isWebUrl(parsed) && parsed.userInfo().isEmpty() && sameOrigin(parsed, *readyHomeserver)) {
                if (const auto path = mediaPathOf(parsed); path && path->legacyDownload)
                    return authenticatedDownload(*readyHomeserver, path->serverName, path->mediaId);
            }
        }
        return url;
    }
    const QUrl mxc(url, QUrl::StrictMode);
    if (!mxc.isValid() || mxc.host().isEmpty())
        return url;
    const QString host = mxc.host();
    const QString path = mxc.path();
    if (readyHomeserver && readyHomeserver->isValid() && !readyHomeserver->host().isEmpty()) {
        const QString server = mxc.port() >= 0 ? host + u':' + QString::number(mxc.port()) : host;
        QString mediaId = path;
        if (mediaId.startsWith(u'/'))
            mediaId.remove(0, 1);
        return authenticatedDownload(*readyHomeserver, server, mediaId);
    }
    QString mediaId = path;
    mediaId.remove(u'/');
    return u"https://"_s + host + u"/_matrix/media/r0/download/"_s + host + u'/' + mediaId;
}

std::optional<platform::http::HttpHeaders> AvatarRules::authHeadersFor(const QString& url,
                                                                       const std::optional<QString>& homeserverUrl,
                                                                       const std::optional<QString>& accessToken)
{
    if (!homeserverUrl || !accessToken || accessToken->isEmpty())
        return std::nullopt;
    const QUrl target(url, QUrl::StrictMode);
    const QUrl homeserver(*homeserverUrl, QUrl::StrictMode);
    if (!target.isValid() || !homeserver.isValid() || !isWebUrl(target) || !isWebUrl(homeserver))
        return std::nullopt;
    if (!target.userInfo().isEmpty() || !sameOrigin(target, homeserver))
        return std::nullopt;
    if (!mediaPathOf(target))
        return std::nullopt;
    return platform::http::HttpHeaders{{"Authorization", "Bearer " + accessToken->toUtf8()}};
}

QString AvatarRules::initials(const QString& name)
{
    const QStringList parts = name.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return u"?"_s;
    auto leading = [](const QString& part, qsizetype units) {
        if (units < part.size() && part.at(units - 1).isHighSurrogate())
            ++units;
        return part.left(units);
    };
    if (parts.size() == 1)
        return leading(parts.first(), 2).toUpper();
    return (leading(parts.first(), 1) + leading(parts.last(), 1)).toUpper();
}

int AvatarRules::colorIndex(const QString& name)
{
    qint64 sum = 0;
    for (QChar c : name)
        sum += c.unicode();
    return int(sum % 10);
}

QColor AvatarRules::placeholderColor(const QString& name)
{
    return QColor::fromRgba(placeholderPalette().at(colorIndex(name)));
}

int AvatarRules::decodeSize(double size, double devicePixelRatio)
{
    return std::max(1, int(std::ceil(size * devicePixelRatio)));
}

QSize AvatarRules::targetSize(const QSize& imageSize, int decodeSize)
{
    if (imageSize.isEmpty())
        return imageSize;
    const double w = imageSize.width();
    const double h = imageSize.height();
    if (w > h) {
        const int height = std::min(decodeSize, imageSize.height());
        return QSize(std::max(1, int(std::lround(w * height / h))), height);
    }
    const int width = std::min(decodeSize, imageSize.width());
    return QSize(width, std::max(1, int(std::lround(h * width / w))));
}

} // namespace zv
