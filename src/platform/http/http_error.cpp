#include "platform/http/http_error.h"

#include "platform/http/url_redaction.h"

using namespace Qt::StringLiterals;

namespace zv::platform::http {

QString toString(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::TotalTimeout:
        return u"timeout-total"_s;
    case HttpErrorKind::HeaderTimeout:
        return u"header-timeout"_s;
    case HttpErrorKind::BodyStall:
        return u"body-stall"_s;
    case HttpErrorKind::TooManyRedirects:
        return u"too-many-redirects"_s;
    case HttpErrorKind::RedirectRefused:
        return u"redirect-refused"_s;
    case HttpErrorKind::Network:
        return u"network"_s;
    case HttpErrorKind::Cancelled:
        return u"cancelled"_s;
    case HttpErrorKind::RefusedByInterceptor:
        return u"refused-by-interceptor"_s;
    }
    return u"network"_s;
}

HttpError::HttpError(HttpErrorKind kind, const QByteArray& method, const QUrl& url, const QString& detail)
    : kind_(kind)
    , message_(url.isEmpty() ? detail : detail + u": "_s + QString::fromLatin1(method) + u' ' + redactUrl(url))
    , what_(message_.toUtf8())
{
}

} // namespace zv::platform::http
