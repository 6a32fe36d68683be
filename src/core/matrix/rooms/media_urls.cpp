#include "core/matrix/rooms/media_urls.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/media_api.h"

using namespace Qt::StringLiterals;

namespace zv {

std::optional<QString> mxcToHttpUrl(const QString& value, const QString& homeserver)
{
    const QString text = value.trimmed();
    if (text.isEmpty() || text == u"null"_s || text.contains(u"Instance of"_s))
        return std::nullopt;
    if (!text.startsWith(u"mxc://"_s))
        return text;
    const std::optional<matrix::MxcUri> mxc = matrix::MxcUri::parse(text);
    if (!mxc)
        return std::nullopt;
    QString base = homeserver;
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/_matrix/media/r0/download/"_s + mxc->serverName() + u'/' + mxc->mediaId();
}

std::optional<QString> mxcToHttpUrl(const nlohmann::json& value, const QString& homeserver)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return mxcToHttpUrl(platform::json::toQString(value.get<std::string>()), homeserver);
    return mxcToHttpUrl(platform::json::toQString(value.dump()), homeserver);
}

std::optional<QString> roomAvatarDownloadUrl(const QString& candidate, const std::optional<QUrl>& homeserver)
{
    if (candidate.isEmpty())
        return std::nullopt;
    const QUrl uri(candidate, QUrl::StrictMode);
    if (!uri.isValid())
        return std::nullopt;
    if (uri.scheme() != u"mxc"_s)
        return candidate;
    const std::optional<matrix::MxcUri> mxc = matrix::MxcUri::parse(candidate);
    if (!mxc)
        return std::nullopt;
    if (!homeserver || homeserver->isEmpty())
        return mxc->toString();
    const QUrl reference(u"_matrix/media/v3/download/"_s + mxc->serverName() + u'/' + mxc->mediaId());
    return homeserver->resolved(reference).toString();
}

} // namespace zv
