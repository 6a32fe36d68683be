#include "features/sign_in/logic/homeserver_address.h"

#include "core/matrix/server/homeserver_capability_service.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv::sign_in {

namespace {

// Nothing is ever "contained" in an empty setting: an unset host or domain matches no address.
bool containsSetting(const QString& text, const QString& setting)
{
    return !setting.isEmpty() && text.contains(setting);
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
    const QString bare = withoutScheme(typedAddress.trimmed());
    return isLoopbackAddress(bare) ? u"http://"_s + bare : bare;
}

HomeserverInfo discoveredServer(const HomeserverInfo& answer, const QString& discoveryAddress)
{
    if (!answer.baseUrl.trimmed().isEmpty())
        return answer;
    return HomeserverInfo{discoveryAddress.startsWith(u"http://"_s) ? discoveryAddress
                                                                       : u"https://"_s + discoveryAddress};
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

std::optional<CredentialProblem> validateUserName(const QString& userName)
{
    if (userName.isEmpty())
        return CredentialProblem::userEmpty;
    return std::nullopt;
}

std::optional<CredentialProblem> validatePassword(const QString& password, bool registerMode)
{
    if (password.isEmpty())
        return CredentialProblem::passwordEmpty;
    if (registerMode && password.size() < 8)
        return CredentialProblem::passwordShort;
    return std::nullopt;
}

std::optional<CredentialProblem> validateServer(const QString& address)
{
    if (address.isEmpty())
        return CredentialProblem::serverEmpty;
    return std::nullopt;
}

} // namespace zv::sign_in
