#include "core/utils/contact_link_hosts.h"

#ifndef ZV_MAPS_HOST
#define ZV_MAPS_HOST "www.google.com"
#endif
#ifndef ZV_WHATSAPP_HOST
#define ZV_WHATSAPP_HOST "wa.me"
#endif
#ifndef ZV_QUENTA_HOST
#define ZV_QUENTA_HOST "quenta.me"
#endif

namespace zv {

QString ContactLinkHosts::mapsHost()
{
    return QStringLiteral(ZV_MAPS_HOST);
}

QString ContactLinkHosts::mapsBaseUrl()
{
    return QStringLiteral("https://") + mapsHost();
}

QString ContactLinkHosts::whatsAppHost()
{
    return QStringLiteral(ZV_WHATSAPP_HOST);
}

QString ContactLinkHosts::quentaHost()
{
    return QStringLiteral(ZV_QUENTA_HOST);
}

} // namespace zv
