#pragma once

#include "core/updates/app_update_state.h"
#include "platform/async/shared_task.h"
#include "platform/http/http_headers.h"
#include "platform/http/http_response.h"
#include "platform/prefs/preferences.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// Where updates come from: settings of the deployment, with no built-in host.
struct AppUpdateSettings
{
    // The update host's https base address; the manifest is "<base>/app_release.json". Empty: no checks.
    QString baseUrl;
    // The manifest section this build reads.
    QString channel = QStringLiteral("macos");
    QString installedVersion;
    qint64 installedBuildCode = 0;

    // The values this build was configured with (ZV_UPDATE_BASE_URL, ZV_UPDATE_CHANNEL, the project version
    // and build number).
    static AppUpdateSettings fromBuild();
};

// Checks the update host's release manifest on a schedule and on request, publishes what it found as an
// AppUpdateState, keeps the user's snooze of an optional update across restarts and opens the download link.
// Main thread only. A check is never shown to the user as a failure unless the user started it.
class AppUpdateService : public platform::state::StateHolder<AppUpdateState>
{
public:
    static constexpr const char* kSnoozedBuildKey = "app_update_snoozed_build_code";
    static constexpr const char* kSnoozedUntilKey = "app_update_snoozed_until_ms";
    static constexpr std::chrono::seconds kSnoozeLength{21600};
    static constexpr std::chrono::seconds kResumeCheckAfter{300};

    using HttpGet = std::function<QCoro::Task<platform::http::HttpResponse>(QUrl url, platform::http::HttpHeaders headers)>;
    using Clock = std::function<QDateTime()>;
    // Opens a link outside the application; true when the system took it. May throw.
    using LinkLauncher = std::function<bool(const QUrl& url)>;
    using PreferencesSource = std::function<platform::prefs::Preferences()>;

    // What the service talks to; an empty member takes the default: a network GET with a 10 s limit on the
    // whole response, the system clock, the registered URL launcher and the registered preferences store.
    struct Environment
    {
        HttpGet httpGet;
        Clock clock;
        LinkLauncher launcher;
        PreferencesSource preferences;
        std::chrono::milliseconds firstCheckDelay{std::chrono::seconds(5)};
        std::chrono::milliseconds checkInterval{std::chrono::seconds(900)};
    };

    explicit AppUpdateService(AppUpdateSettings settings);
    AppUpdateService(AppUpdateSettings settings, Environment environment);
    ~AppUpdateService() override;

    // A GET over the network through the HTTP client, failing with a time-out after `limit`.
    static HttpGet networkGet(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Starts the schedule once: restores the snooze, then checks 5 s from now, every 900 s and whenever the
    // application comes back to the front at least 300 s after the last check.
    void startLifecycleMonitoring();

    // An automatic check joins the check in flight; a user-initiated one always asks the host again and
    // reports its failures through errorMessage.
    QCoro::Task<AppUpdateCheckResult> checkForUpdate(bool userInitiated = false);

    // Opens the release's download link; true when the launcher took it.
    bool applyUpdate();

    // Puts the current optional release off for 6 hours (nothing for a mandatory one).
    void snoozeCurrentUpdate();
    void clearSnooze();
    void restoreSnoozeFromPrefs();

    // The application's state changed; becoming active again after a while starts an automatic check.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Stops the schedule; pending work drops its results. Called by the destructor.
    void dispose();

    QDateTime now() const { return environment_.clock(); }
    // "<base>/app_release.json?t=<ms since the epoch>"; invalid when the base address is not https.
    QUrl manifestUrl() const;

private:
    QCoro::Task<AppUpdateCheckResult> performCheck(bool userInitiated);
    std::optional<PlatformReleaseInfo> readRelease(const platform::http::HttpResponse& response) const;
    void runAutomaticCheck();
    void update(const std::function<void(AppUpdateState&)>& change);

    AppUpdateSettings settings_;
    Environment environment_;
    QTimer firstCheckTimer_;
    QTimer periodicTimer_;
    QMetaObject::Connection lifecycleConnection_;
    bool monitoring_ = false;
    bool disposed_ = false;
    bool wasActive_ = false;
    platform::async::SharedTask<AppUpdateCheckResult> inFlight_;
    quint64 inFlightId_ = 0;
};

} // namespace zv
