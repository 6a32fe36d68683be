#pragma once

#include "core/updates/platform_release_info.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// What the update check knows: the installed build, the last release read and the user's snooze.
struct AppUpdateState
{
    AppUpdatePlatform platform = AppUpdatePlatform::macos;
    QString installedVersion;
    qint64 installedBuildCode = 0;
    std::optional<PlatformReleaseInfo> latestRelease;
    bool isChecking = false;
    bool isApplying = false;
    std::optional<QDateTime> lastCheckedAt;  // local time the last check ended
    std::optional<QString> errorMessage;     // shown in the prompt and the About page
    std::optional<qint64> snoozedBuildCode;
    std::optional<QDateTime> snoozedUntil;

    // A newer release whose minimum supported build is above the installed one.
    bool isMandatory() const;
    // A newer, optional release that the user put off until after `now`.
    bool isSnoozedAt(const QDateTime& now) const;
    // A newer release that is mandatory or not put off at `now`.
    bool shouldShowPrompt(const QDateTime& now) const;

    bool operator==(const AppUpdateState&) const = default;

private:
    bool hasNewerRelease() const;
};

} // namespace zv
