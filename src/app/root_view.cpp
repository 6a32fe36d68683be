#include "app/root_view.h"

#include "platform/services/package_info_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zv {

RootView::RootView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RootView"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("productTitle"));
    title->setAlignment(Qt::AlignCenter);
    QString text = QStringLiteral("Zentrivo");
    if (auto info = platform::registry().service<platform::PackageInfoService>(platform::names::packageInfo))
        text += QStringLiteral(" %1 (%2)").arg(info->version(), info->buildNumber());
    title->setText(text);
    layout->addWidget(title);
}

} // namespace zv
