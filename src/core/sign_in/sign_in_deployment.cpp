#include "core/sign_in/sign_in_deployment.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QUrl websitePage(const QString& base, const QString& page)
{
    static const QRegularExpression trailingSlashes(u"/+$"_s);
    QString root = base.trimmed();
    root.remove(trailingSlashes);
    const QUrl url(root + page);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        return {};
    return url;
}

} // namespace

QUrl SignInDeployment::termsUrl() const
{
    return websitePage(websiteBaseUrl, u"/terms/"_s);
}

QUrl SignInDeployment::privacyUrl() const
{
    return websitePage(websiteBaseUrl, u"/privacy/"_s);
}

SignInDeployment SignInDeployment::fromBuild(const QString& defaultHomeserverUrl)
{
    SignInDeployment deployment;
    deployment.defaultHomeserverUrl = defaultHomeserverUrl.trimmed();
    deployment.organisationHomeserverHost = QStringLiteral(ZV_ORGANISATION_HOMESERVER_HOST).trimmed().toLower();
    deployment.organisationDomain = QStringLiteral(ZV_ORGANISATION_DOMAIN).trimmed().toLower();
    deployment.organisationSsoHost = QStringLiteral(ZV_ORGANISATION_SSO_HOST).trimmed();
    deployment.publicHomeserverHost = QStringLiteral(ZV_PUBLIC_HOMESERVER_HOST).trimmed().toLower();
    deployment.websiteBaseUrl = QStringLiteral(ZV_WEBSITE_BASE_URL).trimmed();
    return deployment;
}

} // namespace zv
