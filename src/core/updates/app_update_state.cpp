#include "core/updates/app_update_state.h"

namespace zv {

bool AppUpdateState::hasNewerRelease() const
{
    return latestRelease && latestRelease->buildCode > installedBuildCode;
}

bool AppUpdateState::isMandatory() const
{
    return hasNewerRelease() && latestRelease->minSupportedBuild > installedBuildCode;
}

bool AppUpdateState::isSnoozedAt(const QDateTime& now) const
{
    return hasNewerRelease() && !isMandatory() && snoozedBuildCode == latestRelease->buildCode && snoozedUntil
           && now < *snoozedUntil;
}

bool AppUpdateState::shouldShowPrompt(const QDateTime& now) const
{
    return hasNewerRelease() && (isMandatory() || !isSnoozedAt(now));
}

} // namespace zv
