#pragma once

#include <QString>

#include <optional>

namespace zv {

// The host part of a homeserver address; none when there is no address or it does not parse.
std::optional<QString> officeHomeserverHost(const QString& homeserverUrl);

// Whether accounts of `host` get the office entry: the host (trimmed, lower-cased) is the company domain or
// one of its subdomains. A missing host or an empty domain gives false.
bool isOfficeAvailable(const std::optional<QString>& host, const QString& companyDomain);

} // namespace zv
