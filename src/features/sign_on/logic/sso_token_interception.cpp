#include "features/sign_on/logic/sso_token_interception.h"

#include "core/matrix/session/pending_sign_ons.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zv::sign_on {

QUrl inAppRedirectUrl(const QString& state)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kAppLinkScheme));
    url.setHost(u"login"_s);
    url.setQuery(u"state="_s + QString::fromLatin1(QUrl::toPercentEncoding(state)));
    return url;
}

TokenInterception interceptToken(const QUrl& url, PendingSignOns& signOns)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const bool appLink = url.scheme().compare(QLatin1StringView(kAppLinkScheme), Qt::CaseInsensitive) == 0;
    if (!appLink && !text.contains(u"loginToken="_s) && !text.contains(u"login_token="_s))
        return {};
    if (!url.isValid())
        return {};
    const QUrlQuery query(url);
    QString token = query.queryItemValue(u"loginToken"_s, QUrl::FullyDecoded);
    if (token.isEmpty())
        token = query.queryItemValue(u"login_token"_s, QUrl::FullyDecoded);
    if (token.isEmpty() && appLink)
        token = query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    if (token.isEmpty())
        return {};
    const std::optional<QString> homeserver = signOns.claim(query.queryItemValue(u"state"_s, QUrl::FullyDecoded));
    if (homeserver)
        return {TokenInterception::Kind::signIn, token, *homeserver};
    if (appLink)
        return {TokenInterception::Kind::refuse, {}, {}};
    return {};
}

} // namespace zv::sign_on
