#include "app/app_startup.h"
#include "app/matrix_session_lease.h"
#include "core/services/app_log_service.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// What start-up did: the steps in the order they ran and the console lines.
struct Trace {
    QStringList calls;
    QStringList lines;
    QString failing;
    bool mounted = false;

    void run(const QString& name)
    {
        calls << name;
        if (name == failing)
            throw std::runtime_error("boom");
    }
};

QCoro::Task<void> asyncStep(std::shared_ptr<Trace> trace, QString name)
{
    // A real turn of the event loop, as a service's initialisation takes.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    trace->run(name);
}

struct StartupCase {
    const char* failing;  // the step that throws "boom"; "" for none
    const char* calls;    // the steps that ran, in order
    const char* lines;    // the console lines, "|" between them
    bool mounted;         // whether the root view was mounted
};

void PrintTo(const StartupCase& c, std::ostream* os)
{
    *os << (*c.failing ? c.failing : "nothing fails");
}

constexpr const char* kAllSteps = "fonts sdk cache connectivity settings push permission summary callkit owner purge lease "
                                  "matrix onboarding mount";
constexpr const char* kAllLines = "✅ Notification settings initialized|✅ Push notification service initialized|"
                                  "✅ CallKit service initialized|🔐 Initializing Matrix service...|"
                                  "✅ Matrix service initialized";
constexpr const char* kZone = "🔥 Uncaught error in main: boom";

class StartupOrder : public ::testing::TestWithParam<StartupCase>
{
protected:
    void SetUp() override
    {
        AppLogService::clear();
        ASSERT_TRUE(folder_.isValid());
    }

    // Every step of the sequence, each recording itself and throwing when it is the failing one. The lease is
    // the real lock in a private folder: free, or (for "lease") in a folder that cannot be made.
    StartupSteps stepsFor(std::shared_ptr<Trace> trace)
    {
        StartupSteps steps;
        const auto plain = [trace](const char* name) { return [trace, name] { trace->run(QString::fromLatin1(name)); }; };
        const auto async = [trace](const char* name) {
            return [trace, name] { return asyncStep(trace, QString::fromLatin1(name)); };
        };
        steps.registerFontLicenses = plain("fonts");
        steps.installSdkLogBridge = plain("sdk");
        steps.initializeImageCache = plain("cache");
        steps.initializeConnectivity = plain("connectivity");
        steps.initializeNotificationSettings = async("settings");
        steps.initializePushNotifications = async("push");
        steps.requestPushPermission = async("permission");
        steps.cancelBackgroundSummaryOnResume = plain("summary");
        steps.initializeCallKit = async("callkit");
        steps.startStoreOwnershipKeeper = async("owner");
        steps.purgeNotificationContextIfDue = plain("purge");
        steps.initializeMatrix = async("matrix");
        steps.readOnboardingFlag = plain("onboarding");
        steps.mountRootView = [trace] {
            trace->run(u"mount"_s);
            trace->mounted = true;
        };
        steps.showWaitingApp = [trace] { trace->run(u"waiting"_s); };
        QString leaseFolder = folder_.filePath(u"data"_s);
        if (trace->failing == u"lease"_s) {
            // A file stands where the folder should be.
            QFile blocker(folder_.filePath(u"blocked"_s));
            EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
            leaseFolder = folder_.filePath(u"blocked/data"_s);
        }
        lease_ = std::make_unique<MatrixSessionLease>(leaseFolder);
        steps.acquireLease = [trace, lease = lease_.get()] {
            trace->calls << u"lease"_s;
            lease->start();
            return lease->attempt();
        };
        steps.print = [trace](const QString& line) { trace->lines << line; };
        return steps;
    }

    QTemporaryDir folder_;
    std::unique_ptr<MatrixSessionLease> lease_;
};

TEST_P(StartupOrder, RunsEveryStepInOrderAndHandlesEachFailureAsItsGuardSays)
{
    const StartupCase& c = GetParam();
    auto trace = std::make_shared<Trace>();
    trace->failing = QString::fromUtf8(c.failing);

    test::runTask(startApplication(stepsFor(trace)));

    EXPECT_EQ(trace->calls.join(u' '), QString::fromUtf8(c.calls));
    EXPECT_EQ(trace->lines.join(u'|').replace(folder_.path(), u"<dir>"_s), QString::fromUtf8(c.lines));
    EXPECT_EQ(trace->mounted, c.mounted);

    // Only what escapes the body reaches the log, once, under "ZONE".
    QStringList zoneEntries;
    for (const LogEntry& entry : AppLogService::logs()) {
        if (entry.tag == u"ZONE"_s)
            zoneEntries << entry.message;
    }
    if (QString::fromUtf8(c.lines).contains(u"🔥 Uncaught error in main: "_s)) {
        ASSERT_EQ(zoneEntries.size(), 1);
        EXPECT_TRUE(zoneEntries.first().startsWith(u"Uncaught zone error: "_s)) << zoneEntries.first().toStdString();
    } else {
        EXPECT_TRUE(zoneEntries.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StartupOrder, ::testing::Values(
    StartupCase{"", kAllSteps, kAllLines, true},
    StartupCase{"fonts", "fonts", kZone, false},
    StartupCase{"sdk", "fonts sdk", kZone, false},
    StartupCase{"cache", "fonts sdk cache", kZone, false},
    StartupCase{"connectivity", "fonts sdk cache connectivity", kZone, false},
    StartupCase{"settings",
        "fonts sdk cache connectivity settings push permission summary callkit owner purge lease matrix onboarding mount",
        "⚠️ Notification settings init error: boom|✅ Push notification service initialized|"
        "✅ CallKit service initialized|🔐 Initializing Matrix service...|✅ Matrix service initialized", true},
    // The permission is not asked for when the service did not come up, and nothing claims it did.
    StartupCase{"push",
        "fonts sdk cache connectivity settings push callkit owner purge lease matrix onboarding mount",
        "✅ Notification settings initialized|⚠️ Notification service init error: boom|"
        "✅ CallKit service initialized|🔐 Initializing Matrix service...|✅ Matrix service initialized", true},
    StartupCase{"permission",
        "fonts sdk cache connectivity settings push permission callkit owner purge lease matrix onboarding mount",
        "✅ Notification settings initialized|⚠️ Notification service init error: boom|"
        "✅ CallKit service initialized|🔐 Initializing Matrix service...|✅ Matrix service initialized", true},
    StartupCase{"callkit", kAllSteps,
        "✅ Notification settings initialized|✅ Push notification service initialized|⚠️ CallKit init error: boom|"
        "🔐 Initializing Matrix service...|✅ Matrix service initialized", true},
    StartupCase{"owner", kAllSteps,
        "✅ Notification settings initialized|✅ Push notification service initialized|"
        "✅ CallKit service initialized|⚠️ Store ownership lock error: boom|🔐 Initializing Matrix service...|"
        "✅ Matrix service initialized", true},
    // The lease cannot be had: the Matrix store is never opened and nothing is mounted.
    StartupCase{"lease", "fonts sdk cache connectivity settings push permission summary callkit owner purge lease",
        "✅ Notification settings initialized|✅ Push notification service initialized|"
        "✅ CallKit service initialized|🔥 Uncaught error in main: cannot create the folder of the session lock: "
        "<dir>/blocked/data", false},
    // A failed Matrix initialisation still mounts the root view; the sign-in screens try again.
    StartupCase{"matrix", kAllSteps,
        "✅ Notification settings initialized|✅ Push notification service initialized|"
        "✅ CallKit service initialized|🔐 Initializing Matrix service...|"
        "⚠️ Matrix init failed: boom - will retry on login", true},
    StartupCase{"onboarding", kAllSteps, kAllLines, true}));

TEST(StartupTimeout, NotificationSettingsThatNeverFinishDoNotHoldStartUp)
{
    auto trace = std::make_shared<Trace>();
    StartupSteps steps;
    steps.initializeNotificationSettings = []() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(400));
    };
    steps.notificationSettingsTimeout = std::chrono::milliseconds(50);
    QTemporaryDir folder;
    MatrixSessionLease lease(folder.path());
    lease.start();
    steps.acquireLease = [&lease] { return lease.attempt(); };
    steps.mountRootView = [trace] { trace->mounted = true; };
    steps.print = [trace](const QString& line) { trace->lines << line; };

    test::runTask(startApplication(std::move(steps)));

    EXPECT_TRUE(trace->mounted);
    ASSERT_FALSE(trace->lines.isEmpty());
    EXPECT_EQ(trace->lines.first(), u"⚠️ Notification settings init error: timed out after 50 ms"_s);
    // The late initialisation ends on its own, after start-up.
    test::runTask(QCoro::sleepFor(std::chrono::milliseconds(500)));
}

} // namespace
} // namespace zv
