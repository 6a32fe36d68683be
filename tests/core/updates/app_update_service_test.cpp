#include "core/services/app_log_service.h"
#include "core/updates/app_update_service.h"

#include "host/services/settings_preferences.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using platform::http::HttpHeaders;
using test::FaultReply;
using test::FaultServer;
using test::runTask;

const QByteArray kManifestPath = "/releases/app_release.json";
const QString kReadFailed = u"Không thể đọc thông tin phiên bản từ máy chủ."_s;
const QString kRequestFailed = u"Không thể kết nối máy chủ kiểm tra cập nhật. Vui lòng thử lại."_s;
const QString kLaunchFailed = u"Không thể mở liên kết tải bản cập nhật."_s;

QByteArray manifest(int build, int minimum = 1, const char* extra = "")
{
    return QStringLiteral(R"({"android": {"build_code": 999}, "macos": {"version": "1.0.%1", "build_code": %2,
                             "min_supported_build": %3, "installer_url": "https://dl.example/z-%2.dmg"%4}})")
        .arg(build - 128)
        .arg(build)
        .arg(minimum)
        .arg(QString::fromUtf8(extra))
        .toUtf8();
}

// The service against a local server standing in for the update host: requests to the configured https host
// are sent to the same path and query on the local server through the real network GET.
class UpdateServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::unique_ptr<AppUpdateService> makeService(const QString& base = u"https://updates.example/releases/"_s)
    {
        AppUpdateService::Environment environment;
        environment.httpGet = [this](QUrl url, HttpHeaders headers) {
            requested_.append(url);
            return AppUpdateService::networkGet(getLimit_)(server_.url(url.path() + u'?' + url.query()), headers);
        };
        environment.clock = [this] { return now_; };
        environment.launcher = [this](const QUrl& url) {
            launched_.append(url);
            if (launcherThrows_)
                throw std::runtime_error("no browser");
            return launcherAnswer_;
        };
        environment.preferences = [this] { return prefs(); };
        environment.firstCheckDelay = firstCheckDelay_;
        environment.checkInterval = checkInterval_;
        return std::make_unique<AppUpdateService>(AppUpdateSettings{base, u"macos"_s, u"1.0.1"_s, 129}, environment);
    }

    platform::prefs::Preferences prefs() { return platform::prefs::Preferences(prefsService_); }

    void serve(int status, QByteArray body) { server_.on(kManifestPath, FaultReply::body(status, std::move(body), "application/json")); }

    // Waits until the server has answered `count` requests in all.
    void waitForRequests(int count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return server_.requests().size() >= count; }, 5000));
    }

    QList<LogEntry> updateLogs() const
    {
        QList<LogEntry> found;
        for (const auto& entry : AppLogService::logs())
            if (entry.tag == u"UPDATE"_s)
                found.append(entry);
        return found;
    }

    FaultServer server_;
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> prefsService_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    QDateTime now_{QDate(2025, 3, 1), QTime(9, 0)};
    QList<QUrl> requested_;
    QList<QUrl> launched_;
    bool launcherAnswer_ = true;
    bool launcherThrows_ = false;
    std::chrono::milliseconds getLimit_ = 2s;
    std::chrono::milliseconds firstCheckDelay_ = 5s;
    std::chrono::milliseconds checkInterval_ = 900s;
};

TEST_F(UpdateServiceTest, ReadsTheManifestWithoutCaches)
{
    serve(200, manifest(130));
    auto service = makeService();

    EXPECT_EQ(runTask(service->checkForUpdate(true)), AppUpdateCheckResult::updateAvailable);

    ASSERT_EQ(server_.requests().size(), 1);
    const auto& request = server_.requests().front();
    EXPECT_EQ(request.target, "/releases/app_release.json?t=" + QByteArray::number(now_.toMSecsSinceEpoch()));
    EXPECT_EQ(requested_.front().host(), u"updates.example"_s);
    EXPECT_EQ(request.header("Cache-Control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ(request.header("Pragma"), "no-cache");
    EXPECT_EQ(request.header("Accept"), "application/json");

    const auto& state = service->value();
    ASSERT_TRUE(state.latestRelease);
    EXPECT_EQ(state.latestRelease->buildCode, 130);
    EXPECT_EQ(state.latestRelease->version, u"1.0.2"_s);
    EXPECT_FALSE(state.isChecking);
    EXPECT_EQ(state.lastCheckedAt, now_);
    EXPECT_EQ(state.errorMessage, std::nullopt);
}

struct AnswerCase
{
    const char* name;
    int status;
    QByteArray body;
    bool userInitiated;
    AppUpdateCheckResult result;
    qint64 releaseAfter;  // build of the release in the state afterwards (130 was read before)
    std::optional<QString> error;
};

class UpdateAnswers : public UpdateServiceTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(UpdateAnswers, ReportsTheOutcome)
{
    const auto& answer = GetParam();
    serve(200, manifest(130));
    auto service = makeService();
    ASSERT_EQ(runTask(service->checkForUpdate(true)), AppUpdateCheckResult::updateAvailable);

    now_ = now_.addSecs(60);
    serve(answer.status, answer.body);
    EXPECT_EQ(runTask(service->checkForUpdate(answer.userInitiated)), answer.result);

    const auto& state = service->value();
    ASSERT_TRUE(state.latestRelease);
    EXPECT_EQ(state.latestRelease->buildCode, answer.releaseAfter);
    EXPECT_EQ(state.errorMessage, answer.error);
    EXPECT_EQ(state.lastCheckedAt, now_);
    EXPECT_FALSE(state.isChecking);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateAnswers,
    ::testing::Values(
        AnswerCase{"AutomaticNotFoundIsQuiet", 404, manifest(131), false, AppUpdateCheckResult::upToDate, 130, std::nullopt},
        AnswerCase{"UserNotFoundSaysUnreadable", 404, manifest(131), true, AppUpdateCheckResult::error, 130, kReadFailed},
        AnswerCase{"ServerErrorIsNoRelease", 503, manifest(131), true, AppUpdateCheckResult::error, 130, kReadFailed},
        AnswerCase{"JsonListIsNoRelease", 200, "  [" + manifest(131) + "]", false, AppUpdateCheckResult::upToDate, 130, std::nullopt},
        AnswerCase{"HtmlPageIsNoRelease", 200, "<html>502</html>", true, AppUpdateCheckResult::error, 130, kReadFailed},
        AnswerCase{"TruncatedJsonIsNoRelease", 200, manifest(131).left(40), true, AppUpdateCheckResult::error, 130, kReadFailed},
        AnswerCase{"ZeroBuildIsRejected", 200, R"({"macos": {"build_code": 0}})", true, AppUpdateCheckResult::error, 130, kReadFailed},
        AnswerCase{"SectionMustBeAnObject", 200, R"({"macos": "131"})", true, AppUpdateCheckResult::error, 130, kReadFailed},
        AnswerCase{"SameBuildIsUpToDate", 200, " \n" + manifest(129), false, AppUpdateCheckResult::upToDate, 129, std::nullopt},
        AnswerCase{"MalformedUtf8IsRepaired", 200, R"({"macos": {"build_code": 131, "release_notes": "a)" "\xff" R"("}})", true,
                   AppUpdateCheckResult::updateAvailable, 131, std::nullopt},
        AnswerCase{"MinimumAboveInstalledIsMandatory", 200, manifest(131, 130), false, AppUpdateCheckResult::mandatoryUpdate, 131,
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, FailedRequestLogsOnlyTheErrorType)
{
    FaultReply late = FaultReply::body(200, manifest(130));
    late.headerDelay = 1500ms;
    server_.on(kManifestPath, late);
    getLimit_ = 200ms;
    auto service = makeService();

    EXPECT_EQ(runTask(service->checkForUpdate(false)), AppUpdateCheckResult::error);
    EXPECT_EQ(service->value().errorMessage, std::nullopt);
    EXPECT_EQ(service->value().lastCheckedAt, now_);
    EXPECT_FALSE(service->value().isChecking);

    EXPECT_EQ(runTask(service->checkForUpdate(true)), AppUpdateCheckResult::error);
    EXPECT_EQ(service->value().errorMessage, kRequestFailed);

    const auto logs = updateLogs();
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(logs.back().level, LogLevel::warn);
    EXPECT_EQ(logs.back().message, u"Kiểm tra bản cập nhật thất bại: HttpError"_s);
}

TEST_F(UpdateServiceTest, RefusesAnUpdateHostWithoutHttps)
{
    serve(200, manifest(130));
    auto service = makeService(u"http://updates.example/releases"_s);

    EXPECT_EQ(runTask(service->checkForUpdate(true)), AppUpdateCheckResult::error);
    EXPECT_TRUE(requested_.isEmpty());
    EXPECT_EQ(service->value().errorMessage, kRequestFailed);
    EXPECT_EQ(service->value().latestRelease, std::nullopt);
    EXPECT_EQ(updateLogs().back().message, u"Kiểm tra bản cập nhật thất bại: InsecureUpdateHost"_s);

    auto unconfigured = makeService(QString());
    EXPECT_EQ(runTask(unconfigured->checkForUpdate(false)), AppUpdateCheckResult::error);
    EXPECT_TRUE(requested_.isEmpty());
    EXPECT_EQ(updateLogs().back().message, u"Kiểm tra bản cập nhật thất bại: UpdateHostMissing"_s);
}

TEST_F(UpdateServiceTest, AutomaticChecksShareTheCheckInFlight)
{
    FaultReply slow = FaultReply::body(200, manifest(130));
    slow.headerDelay = 300ms;
    server_.on(kManifestPath, slow);
    auto service = makeService();

    auto first = service->checkForUpdate(false);
    auto joined = service->checkForUpdate(false);
    service->didChangeAppLifecycleState(Qt::ApplicationActive);  // no check has ended yet
    EXPECT_EQ(runTask(std::move(first)), AppUpdateCheckResult::updateAvailable);
    EXPECT_EQ(runTask(std::move(joined)), AppUpdateCheckResult::updateAvailable);
    EXPECT_EQ(requested_.size(), 1);

    // A user's check always asks again, even while an automatic one is on its way.
    auto automatic = service->checkForUpdate(false);
    auto manual = service->checkForUpdate(true);
    auto joinsManual = service->checkForUpdate(false);
    runTask(std::move(automatic));
    runTask(std::move(manual));
    runTask(std::move(joinsManual));
    EXPECT_EQ(requested_.size(), 3);
}

TEST_F(UpdateServiceTest, ComingToTheFrontChecksFiveMinutesAfterTheLastCheck)
{
    serve(200, manifest(130));
    auto service = makeService();
    runTask(service->checkForUpdate(false));
    ASSERT_EQ(requested_.size(), 1);

    now_ = now_.addSecs(299);
    service->didChangeAppLifecycleState(Qt::ApplicationActive);
    now_ = now_.addSecs(1);
    service->didChangeAppLifecycleState(Qt::ApplicationInactive);
    service->didChangeAppLifecycleState(Qt::ApplicationHidden);
    QTest::qWait(50);
    EXPECT_EQ(requested_.size(), 1);

    service->didChangeAppLifecycleState(Qt::ApplicationActive);
    waitForRequests(2);
    EXPECT_EQ(requested_.size(), 2);
}

TEST_F(UpdateServiceTest, ScheduleChecksAfterTheFirstDelayAndThenPeriodically)
{
    serve(200, manifest(130));
    firstCheckDelay_ = 30ms;
    checkInterval_ = 150ms;
    auto service = makeService();
    service->startLifecycleMonitoring();
    service->startLifecycleMonitoring();

    waitForRequests(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->value().latestRelease.has_value(); }, 2000));
    waitForRequests(3);

    service->dispose();
    const auto seen = server_.requests().size();
    QTest::qWait(400);
    EXPECT_EQ(server_.requests().size(), seen);
}

TEST_F(UpdateServiceTest, DisposedServiceDropsTheAnswerInFlight)
{
    FaultReply slow = FaultReply::body(200, manifest(130));
    slow.headerDelay = 200ms;
    server_.on(kManifestPath, slow);
    auto service = makeService();

    auto check = service->checkForUpdate(true);
    service->dispose();
    EXPECT_EQ(runTask(std::move(check)), AppUpdateCheckResult::error);
    EXPECT_EQ(service->value().latestRelease, std::nullopt);
    EXPECT_EQ(service->value().lastCheckedAt, std::nullopt);
    EXPECT_EQ(runTask(service->checkForUpdate(true)), AppUpdateCheckResult::error);
    EXPECT_EQ(requested_.size(), 1);
}

// --- snooze ---

TEST_F(UpdateServiceTest, SnoozeHidesAnOptionalBuildForSixHoursAndIsStored)
{
    serve(200, manifest(130));
    auto service = makeService();
    runTask(service->checkForUpdate(false));

    service->snoozeCurrentUpdate();
    const QDateTime until = now_.addSecs(6 * 3600);
    EXPECT_EQ(service->value().snoozedBuildCode, 130);
    EXPECT_EQ(service->value().snoozedUntil, until);
    EXPECT_FALSE(service->value().shouldShowPrompt(now_.addSecs(6 * 3600 - 1)));
    EXPECT_TRUE(service->value().shouldShowPrompt(until));
    EXPECT_EQ(prefs().getInt(u"app_update_snoozed_build_code"_s), 130);
    EXPECT_EQ(prefs().getInt(u"app_update_snoozed_until_ms"_s), until.toMSecsSinceEpoch());

    // A newer build is shown at once.
    serve(200, manifest(131));
    runTask(service->checkForUpdate(false));
    EXPECT_TRUE(service->value().shouldShowPrompt(now_));
    EXPECT_EQ(service->value().snoozedBuildCode, 130);
}

TEST_F(UpdateServiceTest, MandatoryUpdateCannotBeSnoozed)
{
    serve(200, manifest(130, 130));
    auto service = makeService();
    runTask(service->checkForUpdate(false));

    service->snoozeCurrentUpdate();
    EXPECT_EQ(service->value().snoozedBuildCode, std::nullopt);
    EXPECT_TRUE(service->value().shouldShowPrompt(now_));
    EXPECT_FALSE(prefs().contains(u"app_update_snoozed_build_code"_s));
}

TEST_F(UpdateServiceTest, UserCheckFindingANewerBuildClearsTheSnooze)
{
    serve(200, manifest(130));
    auto service = makeService();
    runTask(service->checkForUpdate(false));
    service->snoozeCurrentUpdate();

    runTask(service->checkForUpdate(false));
    EXPECT_EQ(service->value().snoozedBuildCode, 130);

    runTask(service->checkForUpdate(true));
    EXPECT_EQ(service->value().snoozedBuildCode, std::nullopt);
    EXPECT_EQ(service->value().snoozedUntil, std::nullopt);
    EXPECT_FALSE(prefs().contains(u"app_update_snoozed_build_code"_s));
    EXPECT_FALSE(prefs().contains(u"app_update_snoozed_until_ms"_s));
}

struct RestoreCase
{
    const char* name;
    std::optional<qint64> build;
    std::optional<qint64> secondsLeft;
    bool restored;
    bool keysKept;
};

class SnoozeRestore : public UpdateServiceTest, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P(SnoozeRestore, TakesOnlyAFutureSnooze)
{
    const auto& stored = GetParam();
    if (stored.build)
        prefs().setInt(u"app_update_snoozed_build_code"_s, *stored.build);
    if (stored.secondsLeft)
        prefs().setInt(u"app_update_snoozed_until_ms"_s, now_.addSecs(*stored.secondsLeft).toMSecsSinceEpoch());

    auto service = makeService();
    service->restoreSnoozeFromPrefs();

    EXPECT_EQ(service->value().snoozedBuildCode.has_value(), stored.restored);
    if (stored.restored) {
        EXPECT_EQ(service->value().snoozedBuildCode, stored.build);
        EXPECT_EQ(service->value().snoozedUntil, now_.addSecs(*stored.secondsLeft));
    }
    EXPECT_EQ(prefs().contains(u"app_update_snoozed_build_code"_s), stored.build && stored.keysKept);
    EXPECT_EQ(prefs().contains(u"app_update_snoozed_until_ms"_s), stored.secondsLeft && stored.keysKept);
}

INSTANTIATE_TEST_SUITE_P(Table, SnoozeRestore,
                         ::testing::Values(RestoreCase{"Future", 130, 3600, true, true},
                                           RestoreCase{"Passed", 130, -1, false, false},
                                           RestoreCase{"EndsNow", 130, 0, false, false},
                                           RestoreCase{"OnlyBuild", 130, std::nullopt, false, true},
                                           RestoreCase{"OnlyEnd", std::nullopt, 3600, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, StoredSnoozeHidesThatBuildAfterARestart)
{
    serve(200, manifest(130));
    {
        auto before = makeService();
        runTask(before->checkForUpdate(false));
        before->snoozeCurrentUpdate();
    }
    now_ = now_.addSecs(3600);
    prefsService_ = std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    auto after = makeService();
    after->startLifecycleMonitoring();
    runTask(after->checkForUpdate(false));
    EXPECT_FALSE(after->value().shouldShowPrompt(now_));
    after->dispose();
}

// --- applying ---

TEST_F(UpdateServiceTest, ApplyOpensTheInstallerLink)
{
    serve(200, manifest(130));
    auto service = makeService();
    EXPECT_FALSE(service->applyUpdate());  // no release yet
    EXPECT_TRUE(launched_.isEmpty());

    runTask(service->checkForUpdate(false));
    EXPECT_TRUE(service->applyUpdate());
    ASSERT_EQ(launched_.size(), 1);
    EXPECT_EQ(launched_.front(), QUrl(u"https://dl.example/z-130.dmg"_s));
    EXPECT_FALSE(service->value().isApplying);
    EXPECT_EQ(service->value().errorMessage, std::nullopt);
}

TEST_F(UpdateServiceTest, ApplyReportsALinkThatCannotBeOpened)
{
    serve(200, manifest(130));
    auto service = makeService();
    runTask(service->checkForUpdate(false));

    launcherAnswer_ = false;
    EXPECT_FALSE(service->applyUpdate());
    EXPECT_EQ(service->value().errorMessage, kLaunchFailed);
    EXPECT_FALSE(service->value().isApplying);

    launcherThrows_ = true;
    EXPECT_FALSE(service->applyUpdate());
    EXPECT_EQ(service->value().errorMessage, kLaunchFailed);

    launcherThrows_ = false;
    launcherAnswer_ = true;
    EXPECT_TRUE(service->applyUpdate());
    EXPECT_EQ(service->value().errorMessage, std::nullopt);
}

TEST_F(UpdateServiceTest, ApplyWithoutAnHttpsLinkOpensNothing)
{
    serve(200, R"({"macos": {"build_code": 130, "download_url": "http://dl.example/z.dmg"}})");
    auto service = makeService();
    runTask(service->checkForUpdate(false));
    ASSERT_TRUE(service->value().latestRelease);

    EXPECT_FALSE(service->applyUpdate());
    EXPECT_TRUE(launched_.isEmpty());
    EXPECT_EQ(service->value().errorMessage, std::nullopt);
}

} // namespace
} // namespace zv
