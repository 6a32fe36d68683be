#include "platform/http/http_request.h"

using namespace Qt::StringLiterals;

namespace zv::platform::http {

QString originOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(u':'))
        host = u'[' + host + u']';  // IPv6 literal
    QString origin = scheme + u"://"_s + host;
    const int port = url.port(defaultPort);
    if (port != defaultPort)
        origin += u':' + QString::number(port);
    return origin;
}

QString HttpRequest::origin() const
{
    return originOf(url);
}

} // namespace zv::platform::http
