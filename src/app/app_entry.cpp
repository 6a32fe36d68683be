#include "app/app_entry.h"

#include "app/root_view.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "platform/services/platform_registry.h"
#include "platform/state/provider_container.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// What the application keeps while its view lives; a child of the view, so it goes before the Qt
// application does.
class Application : public QObject
{
public:
    explicit Application(QObject* parent) : QObject(parent) {}

    zv::platform::state::ProviderContainer providers;
    std::unique_ptr<zv::ThemeController> theme;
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

    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new zv::RootView(app->providers, view));
    return 0;
}
