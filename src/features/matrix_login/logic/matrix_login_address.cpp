#include "features/matrix_login/logic/matrix_login_address.h"

#include "features/sign_in/logic/homeserver_address.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool namesScheme(const QString& address, const QString& scheme)
{
    return address.startsWith(scheme + u"://"_s, Qt::CaseInsensitive);
}

} // namespace

QString matrixSignInUrl(const QString& effectiveAddress)
{
    const QString address = effectiveAddress.trimmed();
    if (namesScheme(address, u"http"_s) || namesScheme(address, u"https"_s))
        return address;
    return (sign_in::isLoopbackAddress(address) ? u"http://"_s : u"https://"_s) + address;
}

QString matrixDiscoveryAddress(const QString& typedAddress)
{
    const QString address = typedAddress.trimmed();
    if (namesScheme(address, u"http"_s))
        return u"http://"_s + address.mid(7);
    return sign_in::discoveryAddress(address);
}

} // namespace zv
