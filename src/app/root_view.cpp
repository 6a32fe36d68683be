#include "app/root_view.h"

#include "core/updates/app_update_provider.h"
#include "features/updates/app_update_prompt_overlay.h"
#include "platform/services/package_info_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zv {

RootView::RootView(platform::state::ProviderContainer& providers, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RootView"));
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* title = new QLabel(page);
    title->setObjectName(QStringLiteral("productTitle"));
    title->setAlignment(Qt::AlignCenter);
    QString text = QStringLiteral("Zentrivo");
    if (auto info = platform::registry().service<platform::PackageInfoService>(platform::names::packageInfo))
        text += QStringLiteral(" %1 (%2)").arg(info->version(), info->buildNumber());
    title->setText(text);
    pageLayout->addWidget(title);

    auto& updates = providers.read(appUpdateProvider);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppUpdatePromptOverlay(page, updates, nullptr, this));
    updates.startLifecycleMonitoring();
}

} // namespace zv
