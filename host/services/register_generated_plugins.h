#pragma once

#include "platform/services/platform_registry.h"

namespace zv::host {

// Registers the 22 platform services, one after another in a fixed order, on the calling (main) thread.
void RegisterGeneratedPlugins(platform::PlatformRegistry& registry);

} // namespace zv::host
