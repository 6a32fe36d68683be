#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// The content repository: uploads give mxc URIs; downloads and thumbnails go through the authenticated media
// API (/_matrix/client/v1/media, with the access token) when /versions advertises v1.11, otherwise through
// /_matrix/media/v3 without a token. Only a validated MxcUri is ever turned into an address.
namespace matrix {

// mxc://<server-name>/<media-id>, checked against the grammar: the server name is an IPv4 literal, a
// bracketed IPv6 literal or a DNS name of non-empty labels (letters, digits, hyphens), with an optional port
// up to 65535; the media id is one or more of A-Z a-z 0-9 _ -. Nothing else may follow: no further path,
// query, fragment or percent-escapes, so "..", "/" and encoded tricks never reach a URL.
class MxcUri
{
public:
    static std::optional<MxcUri> parse(const QString& text);
    static bool isValidServerName(const QString& serverName);
    static bool isValidMediaId(const QString& mediaId);

    const QString& serverName() const { return serverName_; }
    const QString& mediaId() const { return mediaId_; }
    QString toString() const;

    friend bool operator==(const MxcUri&, const MxcUri&) = default;

private:
    MxcUri(QString serverName, QString mediaId);

    QString serverName_;
    QString mediaId_;
};

enum class ThumbnailMethod { Scale, Crop };

struct MediaContent {
    QByteArray data;
    QByteArray contentType;
};

// The mxc URI behind a download or thumbnail address on this Api's homeserver (/_matrix/media/r0|v3|v1/... or
// /_matrix/client/v1/media/...), so that such addresses can be fetched through the authenticated API.
// nullopt for any other URL.
std::optional<MxcUri> mxcFromMediaUrl(const Api& api, const QUrl& url);

// Addresses of the content; `authenticated` picks /_matrix/client/v1/media (needs the Bearer token) over
// /_matrix/media/v3.
QUrl mediaDownloadUrl(const Api& api, const MxcUri& mxc, bool authenticated);
QUrl mediaThumbnailUrl(const Api& api, const MxcUri& mxc, int width, int height, ThumbnailMethod method,
    bool authenticated);

// POST /_matrix/media/v3/upload?filename=; returns the new content's mxc URI. Too large: MatrixException with
// isTooLarge(); a refused type: isUnsupportedType().
QCoro::Task<MxcUri> uploadMedia(Api& api, QByteArray data, QByteArray contentType, QString fileName = {},
    RequestOptions options = {});

// The content in memory. Asks /versions first if the Api does not know them yet.
QCoro::Task<MediaContent> downloadMedia(Api& api, MxcUri mxc, RequestOptions options = {});
QCoro::Task<MediaContent> downloadThumbnail(Api& api, MxcUri mxc, int width, int height,
    ThumbnailMethod method = ThumbnailMethod::Scale, RequestOptions options = {});

} // namespace matrix
