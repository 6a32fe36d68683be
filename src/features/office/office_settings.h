#pragma once

#include <QString>
#include <QUrl>

namespace zv {

// Where the office web app lives and which homeserver accounts may use it. Both are deployment settings
// (CMake cache values ZV_OFFICE_URL and ZV_OFFICE_COMPANY_DOMAIN); an empty domain offers the office to nobody.
struct OfficeSettings
{
    QUrl address{};        // https address of the office host
    QString companyDomain; // the company's own homeserver domain, e.g. "example.com"

    // The office address with the root path.
    QUrl rootAddress() const;

    static OfficeSettings fromBuild();
};

} // namespace zv
