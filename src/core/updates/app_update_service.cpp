#include "core/updates/app_update_service.h"

#include "core/services/app_log_service.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

#include <QGuiApplication>
#include <QPointer>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::http::HttpHeaders;
using platform::http::HttpResponse;

const QString kReadFailedMessage = u"Không thể đọc thông tin phiên bản từ máy chủ."_s;
const QString kRequestFailedMessage = u"Không thể kết nối máy chủ kiểm tra cập nhật. Vui lòng thử lại."_s;
const QString kLaunchFailedMessage = u"Không thể mở liên kết tải bản cập nhật."_s;

// Raised instead of sending the manifest request: this deployment names no update host, or names one that is
// not an https address.
class UpdateHostMissing : public std::runtime_error
{
public:
    UpdateHostMissing() : std::runtime_error("no update host is configured") {}
};
class InsecureUpdateHost : public std::runtime_error
{
public:
    InsecureUpdateHost() : std::runtime_error("the update host is not an https address") {}
};

// The unqualified name of the exception's dynamic type ("HttpError"): logged instead of its text, which
// may carry an address.
QString errorTypeName(const std::exception& error)
{
    int status = 0;
    const char* mangled = typeid(error).name();
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype scope = name.lastIndexOf(u"::"_s);
    return scope >= 0 ? name.mid(scope + 2) : name;
}

std::optional<qint64> readInt(const platform::prefs::Preferences& prefs, const QString& key)
{
    if (!prefs.contains(key))
        return std::nullopt;
    bool ok = false;
    const qint64 value = prefs.getString(key).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

AppUpdateSettings AppUpdateSettings::fromBuild()
{
    AppUpdateSettings settings;
    settings.baseUrl = QStringLiteral(ZV_UPDATE_BASE_URL);
    const QString channel = QStringLiteral(ZV_UPDATE_CHANNEL).trimmed();
    if (!channel.isEmpty())
        settings.channel = channel;
    settings.installedVersion = QStringLiteral(ZV_VERSION);
    settings.installedBuildCode = ZV_BUILD_NUMBER;
    return settings;
}

AppUpdateService::HttpGet AppUpdateService::networkGet(std::chrono::milliseconds limit)
{
    auto client = std::make_shared<platform::http::HttpClient>();
    return [client, limit](QUrl url, HttpHeaders headers) -> QCoro::Task<HttpResponse> {
        // The frame holds the client until the answer is in, however soon the caller drops this function.
        const auto owner = client;
        platform::http::HttpRequest request;
        request.url = std::move(url);
        request.headers = std::move(headers);
        request.timeouts.total = limit;
        co_return co_await owner->send(std::move(request));
    };
}

AppUpdateService::AppUpdateService(AppUpdateSettings settings)
    : AppUpdateService(std::move(settings), Environment())
{
}

AppUpdateService::AppUpdateService(AppUpdateSettings settings, Environment environment)
    : settings_(std::move(settings))
    , environment_(std::move(environment))
{
    if (!environment_.httpGet)
        environment_.httpGet = networkGet();
    if (!environment_.clock)
        environment_.clock = [] { return QDateTime::currentDateTime(); };
    if (!environment_.launcher)
        environment_.launcher = [](const QUrl& url) {
            return platform::registry().require<platform::UrlLauncherService>(platform::names::urlLauncher)->launch(url);
        };
    if (!environment_.preferences)
        environment_.preferences = [] { return platform::prefs::Preferences(); };

    AppUpdateState initial;
    initial.installedVersion = settings_.installedVersion;
    initial.installedBuildCode = settings_.installedBuildCode;
    set(initial);

    firstCheckTimer_.setSingleShot(true);
    QObject::connect(&firstCheckTimer_, &QTimer::timeout, this, [this] { runAutomaticCheck(); });
    QObject::connect(&periodicTimer_, &QTimer::timeout, this, [this] { runAutomaticCheck(); });
}

AppUpdateService::~AppUpdateService()
{
    dispose();
}

QUrl AppUpdateService::manifestUrl() const
{
    QString base = settings_.baseUrl.trimmed();
    if (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + u"/app_release.json"_s, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        return {};
    url.setQuery(u"t="_s + QString::number(now().toMSecsSinceEpoch()));
    return url;
}

void AppUpdateService::startLifecycleMonitoring()
{
    if (monitoring_ || disposed_)
        return;
    monitoring_ = true;
    restoreSnoozeFromPrefs();
    if (disposed_)
        return;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycleConnection_ = QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                                                [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
    firstCheckTimer_.start(environment_.firstCheckDelay);
    periodicTimer_.start(environment_.checkInterval);
}

void AppUpdateService::runAutomaticCheck()
{
    if (disposed_)
        return;
    checkForUpdate(false);
}

void AppUpdateService::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || disposed_)
        return;
    const auto& last = value().lastCheckedAt;
    if (!last || last->msecsTo(now()) >= std::chrono::milliseconds(kResumeCheckAfter).count())
        checkForUpdate(false);
}

QCoro::Task<AppUpdateCheckResult> AppUpdateService::checkForUpdate(bool userInitiated)
{
    if (disposed_)
        co_return AppUpdateCheckResult::error;
    if (settings_.channel.isEmpty())
        co_return AppUpdateCheckResult::unsupportedPlatform;

    if (!userInitiated && inFlight_.isValid() && !inFlight_.isFinished()) {
        const auto joined = inFlight_;
        co_return co_await joined;
    }

    QPointer<AppUpdateService> self(this);
    const quint64 id = ++inFlightId_;
    const platform::async::SharedTask<AppUpdateCheckResult> check(performCheck(userInitiated));
    inFlight_ = check;
    const AppUpdateCheckResult result = co_await check;
    if (self && self->inFlightId_ == id)
        self->inFlight_ = {};
    co_return result;
}

QCoro::Task<AppUpdateCheckResult> AppUpdateService::performCheck(bool userInitiated)
{
    QPointer<AppUpdateService> self(this);
    update([](AppUpdateState& state) {
        state.isChecking = true;
        state.errorMessage.reset();
    });

    bool failed = false;
    QString failureType;
    std::optional<PlatformReleaseInfo> release;
    try {
        const QUrl url = manifestUrl();
        if (settings_.baseUrl.trimmed().isEmpty())
            throw UpdateHostMissing();
        if (!url.isValid())
            throw InsecureUpdateHost();
        const HttpHeaders headers{{"Cache-Control", "no-cache, no-store, must-revalidate"},
                                  {"Pragma", "no-cache"},
                                  {"Accept", "application/json"}};
        const HttpResponse response = co_await environment_.httpGet(url, headers);
        if (!self || self->disposed_)
            co_return AppUpdateCheckResult::error;
        release = readRelease(response);
    } catch (const std::exception& error) {
        failed = true;
        failureType = errorTypeName(error);
    } catch (...) {
        failed = true;
        failureType = u"Exception"_s;
    }
    if (!self || self->disposed_)
        co_return AppUpdateCheckResult::error;

    const QDateTime endedAt = now();
    if (failed) {
        AppLogService::warn(u"Kiểm tra bản cập nhật thất bại: "_s + failureType, {.details = std::nullopt, .tag = u"UPDATE"_s});
        update([&](AppUpdateState& state) {
            state.isChecking = false;
            state.lastCheckedAt = endedAt;
            state.errorMessage = userInitiated ? std::optional<QString>(kRequestFailedMessage) : std::nullopt;
        });
        co_return AppUpdateCheckResult::error;
    }

    if (!release) {
        update([&](AppUpdateState& state) {
            state.isChecking = false;
            state.lastCheckedAt = endedAt;
            state.errorMessage = userInitiated ? std::optional<QString>(kReadFailedMessage) : std::nullopt;
        });
        co_return userInitiated ? AppUpdateCheckResult::error : AppUpdateCheckResult::upToDate;
    }

    const qint64 installed = value().installedBuildCode;
    if (userInitiated && release->buildCode > installed)
        clearSnooze();
    update([&](AppUpdateState& state) {
        state.latestRelease = release;
        state.isChecking = false;
        state.lastCheckedAt = endedAt;
        state.errorMessage.reset();
    });
    if (release->buildCode <= installed)
        co_return AppUpdateCheckResult::upToDate;
    co_return value().isMandatory() ? AppUpdateCheckResult::mandatoryUpdate : AppUpdateCheckResult::updateAvailable;
}

std::optional<PlatformReleaseInfo> AppUpdateService::readRelease(const HttpResponse& response) const
{
    if (response.status != 200)
        return std::nullopt;
    // Malformed UTF-8 becomes U+FFFD rather than failing the whole manifest.
    const QString text = QString::fromUtf8(response.body).trimmed();
    if (!text.startsWith(u'{'))
        return std::nullopt;
    const auto manifest = platform::json::parseJson(text.toUtf8());
    if (!manifest || !manifest->is_object())
        return std::nullopt;
    const auto* section = platform::json::findMember(*manifest, platform::json::toStdString(settings_.channel));
    if (!section || !section->is_object())
        return std::nullopt;
    auto release = PlatformReleaseInfo::fromJson(*section, settings_.installedVersion);
    if (release.buildCode <= 0)
        return std::nullopt;
    return release;
}

bool AppUpdateService::applyUpdate()
{
    const AppUpdateState& state = value();
    if (disposed_ || state.isApplying || !state.latestRelease)
        return false;
    const QString link = state.latestRelease->resolvedDownloadOrStoreUrl();
    const QUrl url(link, QUrl::StrictMode);
    if (link.isEmpty() || !url.isValid())
        return false;

    update([](AppUpdateState& next) {
        next.isApplying = true;
        next.errorMessage.reset();
    });
    bool opened = false;
    try {
        opened = environment_.launcher(url);
    } catch (...) {
        opened = false;
    }
    if (disposed_)
        return opened;
    update([&](AppUpdateState& next) {
        next.isApplying = false;
        next.errorMessage = opened ? std::nullopt : std::optional<QString>(kLaunchFailedMessage);
    });
    return opened;
}

void AppUpdateService::snoozeCurrentUpdate()
{
    const AppUpdateState& state = value();
    if (!state.latestRelease || state.isMandatory())
        return;
    const qint64 build = state.latestRelease->buildCode;
    const QDateTime until = now().addSecs(kSnoozeLength.count());
    update([&](AppUpdateState& next) {
        next.snoozedBuildCode = build;
        next.snoozedUntil = until;
    });
    // The snooze holds for this run even when it cannot be stored.
    try {
        auto prefs = environment_.preferences();
        prefs.setInt(QString::fromLatin1(kSnoozedBuildKey), build);
        prefs.setInt(QString::fromLatin1(kSnoozedUntilKey), until.toMSecsSinceEpoch());
    } catch (...) {
    }
}

void AppUpdateService::clearSnooze()
{
    update([](AppUpdateState& next) {
        next.snoozedBuildCode.reset();
        next.snoozedUntil.reset();
    });
    try {
        auto prefs = environment_.preferences();
        prefs.remove(QString::fromLatin1(kSnoozedBuildKey));
        prefs.remove(QString::fromLatin1(kSnoozedUntilKey));
    } catch (...) {
    }
}

void AppUpdateService::restoreSnoozeFromPrefs()
{
    try {
        auto prefs = environment_.preferences();
        if (disposed_)
            return;
        const auto build = readInt(prefs, QString::fromLatin1(kSnoozedBuildKey));
        const auto untilMs = readInt(prefs, QString::fromLatin1(kSnoozedUntilKey));
        if (!build || !untilMs)
            return;
        const QDateTime until = QDateTime::fromMSecsSinceEpoch(*untilMs);
        if (now() < until) {
            update([&](AppUpdateState& next) {
                next.snoozedBuildCode = *build;
                next.snoozedUntil = until;
            });
        } else {
            prefs.remove(QString::fromLatin1(kSnoozedBuildKey));
            prefs.remove(QString::fromLatin1(kSnoozedUntilKey));
        }
    } catch (...) {
    }
}

void AppUpdateService::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    firstCheckTimer_.stop();
    periodicTimer_.stop();
    if (monitoring_)
        QObject::disconnect(lifecycleConnection_);
}

void AppUpdateService::update(const std::function<void(AppUpdateState&)>& change)
{
    AppUpdateState next = value();
    change(next);
    set(std::move(next));
}

} // namespace zv
