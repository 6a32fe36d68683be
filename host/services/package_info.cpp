#include "host/services/registrations.h"
#include "platform/services/package_info_service.h"

#include <QCoreApplication>

namespace zv::host {

namespace {
class BuildPackageInfo final : public platform::PackageInfoService
{
public:
    QString appName() const override { return QStringLiteral("Zentrivo"); }
    QString packageName() const override { return QStringLiteral(ZV_PACKAGE_NAME); }
    QString version() const override { return QStringLiteral(ZV_VERSION); }
    QString buildNumber() const override { return QStringLiteral(ZV_BUILD_NUMBER); }
};
} // namespace

void registerPackageInfo(const Registrar& registrar)
{
    registrar.provide(std::make_shared<BuildPackageInfo>());
}

} // namespace zv::host
