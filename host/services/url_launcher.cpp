#include "host/services/registrations.h"
#include "platform/services/url_launcher_service.h"

#include <QDesktopServices>

namespace zv::host {

namespace {
class DesktopUrlLauncher final : public platform::UrlLauncherService
{
public:
    bool canLaunch(const QUrl& url) const override { return url.isValid() && !url.scheme().isEmpty(); }

    bool launch(const QUrl& url) override
    {
        if (!canLaunch(url))
            return false;
        return QDesktopServices::openUrl(url);
    }
};
} // namespace

void registerUrlLauncher(const Registrar& registrar)
{
    registrar.provide(std::make_shared<DesktopUrlLauncher>());
}

} // namespace zv::host
