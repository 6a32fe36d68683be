#pragma once

#include "core/updates/app_update_service.h"
#include "platform/state/notifier_provider.h"

namespace zv {

// The one update service of the application, built on first read with the settings of this build and kept
// until the container ends. Screens watch its state and call the service.
extern const platform::state::NotifierProvider<AppUpdateService> appUpdateProvider;

} // namespace zv
