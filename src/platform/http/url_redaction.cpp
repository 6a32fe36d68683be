#include "platform/http/url_redaction.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv::platform::http {

namespace {

// "a=1&b" -> "a=***&***": keeps each name, masks each value (a part without "=" may itself be a token).
QString maskPairs(const QString& text)
{
    QStringList parts = text.split(u'&');
    for (QString& part : parts) {
        if (part.isEmpty())
            continue;
        const auto equals = part.indexOf(u'=');
        part = equals < 0 ? u"***"_s : part.left(equals) + u"=***"_s;
    }
    return parts.join(u'&');
}

} // namespace

QString redactUrl(const QUrl& url)
{
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString text = shown.toString(QUrl::FullyEncoded);
    if (url.hasQuery())
        text += u'?' + maskPairs(url.query(QUrl::FullyEncoded));
    if (url.hasFragment())
        text += u'#' + maskPairs(url.fragment(QUrl::FullyEncoded));
    return text;
}

} // namespace zv::platform::http
