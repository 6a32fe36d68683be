#include "app/app_entry.h"

#include "app/app_router.h"
#include "app/feature_screens.h"
#include "app/pending_sign_ons.h"
#include "app/root_view.h"
#include "app/screen_registry.h"
#include "app/session_state_source.h"
#include "core/l10n/onboarding_service.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "platform/services/platform_registry.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// What the application keeps while its view lives; a child of the view, so it goes before the Qt
// application does. The root view goes first: its pages still hold the router.
class Application : public QObject
{
public:
    explicit Application(QObject* parent) : QObject(parent) {}
    ~Application() override { delete rootView.data(); }

    zv::platform::state::ProviderContainer providers;
    std::unique_ptr<zv::ThemeController> theme;
    zv::ScreenRegistry screens;
    zv::PendingSignOns signOns;
    std::unique_ptr<zv::SessionStateSource> session;
    std::unique_ptr<zv::AppRouter> router;
    QPointer<zv::RootView> rootView;
};

} // namespace

extern "C" Q_DECL_EXPORT int zv_app_main(zv::platform::PlatformRegistry* registry, QWidget* view)
{
    if (!registry || !view)
        return 1;
    zv::platform::setRegistry(registry);

    auto* app = new Application(view);
    zv::AppFonts::loadBundledFonts();
    zv::AppFonts::registerLicenses();
    app->theme = std::make_unique<zv::ThemeController>(app->providers);
    zv::registerFeatureScreens(app->screens);

    // Until the Matrix service runs in the process nobody can be signed in.
    app->session = std::make_unique<zv::SignedOutSession>();
    // The redirect reads the onboarding flag without waiting, from its first decision on.
    zv::OnboardingService::hasSeenOnboarding();
    app->router = std::make_unique<zv::AppRouter>(zv::AppRouter::Dependencies{
        .providers = app->providers,
        .screens = app->screens,
        .session = *app->session,
        .signOns = app->signOns,
        .defaultHomeserverUrl = QStringLiteral(ZV_DEFAULT_HOMESERVER_URL),
    });

    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    app->rootView = new zv::RootView(app->providers, *app->router, {}, view);
    layout->addWidget(app->rootView);
    return 0;
}
