#include "features/office/office_settings.h"

namespace zv {

QUrl OfficeSettings::rootAddress() const
{
    QUrl root = address;
    root.setPath(QStringLiteral("/"));
    root.setQuery(QString());
    root.setFragment(QString());
    return root;
}

OfficeSettings OfficeSettings::fromBuild()
{
    OfficeSettings settings;
    const QUrl address(QStringLiteral(ZV_OFFICE_URL));
    // Only a secure address is opened in the browser.
    if (address.isValid() && address.scheme() == QStringLiteral("https") && !address.host().isEmpty())
        settings.address = address;
    settings.companyDomain = QStringLiteral(ZV_OFFICE_COMPANY_DOMAIN).trimmed().toLower();
    return settings;
}

} // namespace zv
