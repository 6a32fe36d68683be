#include "app/app_entry.h"

#include "app/root_view.h"
#include "platform/services/platform_registry.h"

#include <QVBoxLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT int zv_app_main(zv::platform::PlatformRegistry* registry, QWidget* view)
{
    if (!registry || !view)
        return 1;
    zv::platform::setRegistry(registry);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new zv::RootView(view));
    return 0;
}
