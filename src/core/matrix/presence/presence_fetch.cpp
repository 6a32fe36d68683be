#include "core/matrix/presence/presence_fetch.h"

#include "platform/http/http_client.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cmath>

namespace zv {

namespace {

// The media type and charset parameter of a Content-Type value, both lower-case.
std::pair<QByteArray, QByteArray> splitContentType(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype equals = param.indexOf('=');
        if (equals < 0 || param.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return {mediaType, value.toLower()};
    }
    return {mediaType, {}};
}

QString decodeBody(const QByteArray& contentType, const QByteArray& body)
{
    const auto [mediaType, charset] = splitContentType(contentType);
    if (charset.isEmpty())
        return mediaType == "application/json" ? QString::fromUtf8(body) : QString::fromLatin1(body);
    QStringDecoder decoder(charset.constData());
    return decoder.isValid() ? decoder.decode(body) : QString::fromLatin1(body);
}

} // namespace

PresenceFetchException::PresenceFetchException(PresenceUnknownReason reason)
    : std::runtime_error("presence fetch failed"), reason_(reason)
{
}

PresencePresentation readPresenceStatusAnswer(int status, const QByteArray& contentType, const QByteArray& body,
    const QDateTime& now)
{
    if (status == 401 || status == 403)
        throw PresenceFetchException(PresenceUnknownReason::restricted);
    if (status == 429)
        throw PresenceFetchException(PresenceUnknownReason::rateLimited);
    if (status != 200)
        throw PresenceFetchException(PresenceUnknownReason::networkError);
    const nlohmann::json json = nlohmann::json::parse(decodeBody(contentType, body).toStdString(), nullptr, false);
    if (json.is_discarded())
        throw std::runtime_error("the presence answer is not JSON");
    if (!json.is_object())
        throw PresenceFetchException(PresenceUnknownReason::networkError);
    const auto presence = json.find("presence");
    if (presence == json.end() || !presence->is_string())
        throw PresenceFetchException(PresenceUnknownReason::restricted);
    const std::string value = presence->get<std::string>();
    if (value == "online")
        return PresencePresentation::online();
    if (value == "unavailable")
        return PresencePresentation::away();
    if (value != "offline")
        throw PresenceFetchException(PresenceUnknownReason::restricted);
    const auto ago = json.find("last_active_ago");
    if (ago == json.end())
        return PresencePresentation::offline();
    if (!ago->is_number())
        throw std::runtime_error("last_active_ago is not a number");
    const double milliseconds = std::trunc(ago->get<double>());
    return PresencePresentation::offline(now.addMSecs(-static_cast<qint64>(milliseconds)));
}

QUrl presenceStatusUrl(const QUrl& homeserver, const QString& userId)
{
    // Like a URI component: only letters, digits and - _ . ! ~ * ' ( ) stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(userId, "!*'()");
    QUrl url;
    url.setScheme(homeserver.scheme());
    url.setHost(homeserver.host());
    url.setPort(homeserver.port());
    url.setPath(QStringLiteral("/_matrix/client/v3/presence/%1/status").arg(QString::fromLatin1(encoded)),
        QUrl::TolerantMode);
    return url;
}

QCoro::Task<PresencePresentation> fetchPresenceStatus(std::shared_ptr<platform::http::HttpClient> http,
    QUrl homeserver, QString accessToken, QString userId, std::function<QDateTime()> now)
{
    if (!http || !homeserver.isValid() || homeserver.host().isEmpty() || accessToken.isEmpty())
        throw PresenceFetchException(PresenceUnknownReason::restricted);
    platform::http::HttpRequest request;
    request.url = presenceStatusUrl(homeserver, userId);
    request.headers.set("Authorization", "Bearer " + accessToken.toUtf8());
    const platform::http::HttpResponse response = co_await http->send(std::move(request));
    co_return readPresenceStatusAnswer(response.status, response.headers.value("Content-Type"), response.body,
        now());
}

} // namespace zv
