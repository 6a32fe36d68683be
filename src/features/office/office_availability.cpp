#include "features/office/office_availability.h"

#include <QUrl>

namespace zv {

std::optional<QString> officeHomeserverHost(const QString& homeserverUrl)
{
    const QString trimmed = homeserverUrl.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

bool isOfficeAvailable(const std::optional<QString>& host, const QString& companyDomain)
{
    const QString normalized = host.value_or(QString()).trimmed().toLower();
    const QString domain = companyDomain.trimmed().toLower();
    if (normalized.isEmpty() || domain.isEmpty())
        return false;
    return normalized == domain || normalized.endsWith(u'.' + domain);
}

} // namespace zv
