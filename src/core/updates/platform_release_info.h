#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zv {

// The platform the application runs on. Its name is also the key of the manifest section that is read,
// unless the deployment names another update channel.
enum class AppUpdatePlatform { macos };

// "macos".
QString toString(AppUpdatePlatform platform);

// The outcome of one update check.
enum class AppUpdateCheckResult { upToDate, updateAvailable, mandatoryUpdate, error, unsupportedPlatform };

// "upToDate", "updateAvailable", ...
QString toString(AppUpdateCheckResult result);

// One platform's entry of the release manifest.
struct PlatformReleaseInfo
{
    QString version;
    qint64 buildCode = 0;
    std::optional<QString> releasedAt;
    qint64 minSupportedBuild = 1;
    QString releaseNotes;
    std::optional<QString> downloadUrl;
    std::optional<QString> storeUrl;
    std::optional<qint64> storeBuildCode;
    std::optional<double> sizeMb;
    std::optional<QString> installerUrl;

    // Reads a manifest section leniently: numbers may come as texts, texts are trimmed, unusable values are
    // absent. A missing or empty version reads as `installedVersion`.
    static PlatformReleaseInfo fromJson(const nlohmann::json& section, const QString& installedVersion);

    // "v<version> (Build #<buildCode>)".
    QString displayVersion() const;

    // The link that installs this release: the installer, else the download link (a ".apk" path gets "v" set
    // to the build number), else the store page. Only https links count; empty when there is none.
    QString resolvedDownloadOrStoreUrl() const;

    bool operator==(const PlatformReleaseInfo&) const = default;
};

} // namespace zv
