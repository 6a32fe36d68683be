#pragma once

#include "platform/http/http_headers.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace zv {

// The rules behind an avatar: where its picture is fetched from, which request carries the account's token,
// and the initials and colour shown when there is no picture.
class AvatarRules
{
public:
    AvatarRules() = delete;

    static const std::array<QRgb, 10>& placeholderPalette();

    // The URL to fetch for an avatar URL. http(s) URLs and unparsable ones are used as they are. An "mxc://"
    // URI resolves to the signed-in homeserver's authenticated media download path when a session is ready,
    // else to the public download path on the media's own server. Legacy download URLs on the signed-in
    // homeserver are moved to the authenticated path, which is the only one that serves new media.
    static std::optional<QString> resolveAvatarUrl(const std::optional<QString>& avatarUrl,
                                                   const std::optional<QUrl>& readyHomeserver);

    // "Authorization: Bearer <token>" for a download or thumbnail of the homeserver's own media repository,
    // compared by parsed scheme, host and port; none for any other URL, host, port, path or user info.
    static std::optional<platform::http::HttpHeaders> authHeadersFor(const QString& url,
                                                                     const std::optional<QString>& homeserverUrl,
                                                                     const std::optional<QString>& accessToken);

    // "?" for a blank name; the first two characters of a single word; the first characters of the first and
    // last word otherwise; upper-cased. A surrogate pair is never cut in half.
    static QString initials(const QString& name);
    // The placeholder colour of a name: the sum of its UTF-16 units modulo 10 indexes the palette.
    static int colorIndex(const QString& name);
    static QColor placeholderColor(const QString& name);

    // The decode size in physical pixels of an avatar of `size` logical pixels.
    static int decodeSize(double size, double devicePixelRatio);
    // The size an image of `imageSize` is decoded at: its shorter side limited to the decode size.
    static QSize targetSize(const QSize& imageSize, int decodeSize);
};

} // namespace zv
