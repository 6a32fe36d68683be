#include "platform/services/platform_registry.h"

namespace zv::platform {

namespace {
PlatformRegistry* current = nullptr;
}

PlatformRegistry& registry()
{
    if (!current)
        throw PlatformServiceMissing(QStringLiteral("*"), QStringLiteral("no platform registry was installed"));
    return *current;
}

void setRegistry(PlatformRegistry* registry)
{
    current = registry;
}

} // namespace zv::platform
