#include "features/sign_on/services/desktop_sign_on_launcher.h"

#include "features/sign_on/logic/desktop_sso_loopback.h"
#include "features/sign_on/screens/desktop_sso_screen.h"
#include "features/sign_on/widgets/sign_on_page.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

#include <chrono>

namespace zv {

namespace {

constexpr std::chrono::seconds kCallbackTimeout{300};

QCoro::Task<bool> openInSystemBrowser(QUrl url)
{
    const auto launcher = platform::registry().service<platform::UrlLauncherService>(platform::names::urlLauncher);
    co_return launcher && launcher->launch(url);
}

class SystemBrowserSignOn final : public SignOnLauncher
{
public:
    explicit SystemBrowserSignOn(QString organisationDomain) : organisationDomain_(std::move(organisationDomain)) {}

    QCoro::Task<bool> signOn(SignOnRequest request, QWidget* screen,
                             platform::state::ProviderContainer* providers) override
    {
        auto factory = [request]() -> std::unique_ptr<DesktopSsoLoopbackApi> {
            return std::make_unique<DesktopSsoLoopback>(
                [request](const QUrl& redirectUrl) { return signOnAuthorisationUrl(redirectUrl, request); },
                [](QUrl url) { return openInSystemBrowser(std::move(url)); }, kCallbackTimeout);
        };
        auto handler = [providers, baseUrl = request.baseUrl](QString loginToken) {
            return signInWithLoginToken(providers, baseUrl, std::move(loginToken));
        };
        auto* page = new DesktopSsoScreen(request.baseUrl, organisationDomain_, std::move(factory), std::move(handler));
        auto running = runSignOnPage(screen, page);
        co_return co_await std::move(running);
    }

private:
    QString organisationDomain_;
};

} // namespace

std::shared_ptr<SignOnLauncher> desktopSignOnLauncher(QString organisationDomain)
{
    return std::make_shared<SystemBrowserSignOn>(std::move(organisationDomain));
}

} // namespace zv
