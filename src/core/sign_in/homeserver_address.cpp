#include "core/sign_in/homeserver_address.h"

#include "core/matrix/server/homeserver_capability_service.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Nothing is ever "contained" in an empty setting: an unset host or domain matches no address.
bool containsSetting(const QString& text, const QString& setting)
{
    return !setting.isEmpty() && text.contains(setting);
}

bool namesScheme(const QString& address, const QString& scheme)
{
    return address.startsWith(scheme + u"://"_s, Qt::CaseInsensitive);
}

QString comparable(const QString& address)
{
    return address.trimmed().toLower();
}

} // namespace

QString withoutScheme(const QString& address)
{
    static const QRegularExpression scheme(u"^https?://"_s);
    QString text = address;
    return text.replace(scheme, QString());
}

bool isLoopbackAddress(const QString& address)
{
    const QString bare = withoutScheme(address.trimmed());
    if (bare.isEmpty())
        return false;
    const QUrl url(u"http://"_s + bare, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return HomeserverCapabilityService::isLoopbackHost(url.host());
}

QString signInUrl(const QString& effectiveAddress)
{
    const QString bare = withoutScheme(effectiveAddress);
    return (isLoopbackAddress(effectiveAddress) ? u"http://"_s : u"https://"_s) + bare;
}

QString discoveryAddress(const QString& typedAddress)
{
    return withoutScheme(typedAddress.trimmed());
}

QString forgotPasswordLocation(const QString& homeserver)
{
    const QString address = homeserver.trimmed();
    if (address.isEmpty())
        return u"/forgot-password"_s;
    return u"/forgot-password?homeserver="_s + QString::fromLatin1(QUrl::toPercentEncoding(address));
}

QString matrixSignInUrl(const QString& effectiveAddress)
{
    const QString address = effectiveAddress.trimmed();
    if (namesScheme(address, u"http"_s) || namesScheme(address, u"https"_s))
        return address;
    return (isLoopbackAddress(address) ? u"http://"_s : u"https://"_s) + address;
}

QString matrixDiscoveryAddress(const QString& typedAddress)
{
    const QString address = typedAddress.trimmed();
    if (namesScheme(address, u"http"_s))
        return u"http://"_s + address.mid(7);
    return discoveryAddress(address);
}

bool isOrganisationHomeserver(const QString& effectiveAddress, const SignInDeployment& deployment)
{
    static const QRegularExpression trailingSlashes(u"/+$"_s);
    const QString text = comparable(effectiveAddress);
    QString host = withoutScheme(text);
    host.remove(trailingSlashes);
    if (!deployment.organisationHomeserverHost.isEmpty() && host == deployment.organisationHomeserverHost)
        return true;
    return containsSetting(text, deployment.organisationDomain);
}

bool isPublicHomeserver(const QString& effectiveAddress, const SignInDeployment& deployment)
{
    return containsSetting(comparable(effectiveAddress), deployment.publicHomeserverHost);
}

HomeserverKind signOnKind(const QString& effectiveAddress, const SignInDeployment& deployment)
{
    if (isOrganisationHomeserver(effectiveAddress, deployment))
        return HomeserverKind::organisation;
    if (isPublicHomeserver(effectiveAddress, deployment))
        return HomeserverKind::publicServer;
    return HomeserverKind::other;
}

HomeserverKind registrationNoticeKind(const QString& effectiveAddress, const SignInDeployment& deployment)
{
    if (isPublicHomeserver(effectiveAddress, deployment))
        return HomeserverKind::publicServer;
    if (isOrganisationHomeserver(effectiveAddress, deployment))
        return HomeserverKind::organisation;
    return HomeserverKind::other;
}

std::optional<QString> signOnIdentityProvider(const QString& baseUrl, const SignInDeployment& deployment)
{
    if (containsSetting(baseUrl, deployment.organisationDomain))
        return u"oidc"_s;
    return std::nullopt;
}

} // namespace zv
