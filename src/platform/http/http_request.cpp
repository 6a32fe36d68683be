#include "platform/http/http_request.h"

using namespace Qt::StringLiterals;

namespace zv::platform::http {

void HttpCancellation::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    // A listener may unsubscribe others (or itself) while it runs.
    const std::map<quint64, std::function<void()>> listeners = std::move(listeners_);
    listeners_.clear();
    for (const auto& [id, listener] : listeners)
        listener();
}

quint64 HttpCancellation::subscribe(std::function<void()> onCancel)
{
    const quint64 id = ++next_;
    if (cancelled_)
        onCancel();
    else
        listeners_.emplace(id, std::move(onCancel));
    return id;
}

void HttpCancellation::unsubscribe(quint64 id)
{
    listeners_.erase(id);
}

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
