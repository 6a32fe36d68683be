#include "core/updates/app_update_provider.h"

namespace zv {

const platform::state::NotifierProvider<AppUpdateService> appUpdateProvider(
    [](platform::state::Ref&) { return std::make_unique<AppUpdateService>(AppUpdateSettings::fromBuild()); });

} // namespace zv
