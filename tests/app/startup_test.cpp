#include "app/app_startup.h"
#include "app/matrix_session_lease.h"
#include "core/services/app_log_service.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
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

// Push, the call bridge, the store-owner keeper and the purge wait for the mounted view's first frame.
constexpr const char* kAllSteps = "fonts sdk cache connectivity settings lease matrix onboarding mount frame push "
                                  "permission summary callkit owner purge";
constexpr const char* kAllLines = "✅ Notification settings initialized|🔐 Initializing Matrix service...|"
                                  "✅ Matrix service initialized|✅ Push notification service initialized|"
                                  "✅ CallKit service initialized";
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
        // The frame is painted a turn of the event loop after the mount.
        steps.afterFirstFrame = [trace](std::function<void()> painted) {
            QTimer::singleShot(1, [trace, painted = std::move(painted)] {
                trace->calls << u"frame"_s;
                painted();
            });
        };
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
    StartupCase{"settings", kAllSteps,
        "⚠️ Notification settings init error: boom|🔐 Initializing Matrix service...|✅ Matrix service initialized|"
        "✅ Push notification service initialized|✅ CallKit service initialized", true},
    // The permission is not asked for when the service did not come up, and nothing claims it did.
    StartupCase{"push",
        "fonts sdk cache connectivity settings lease matrix onboarding mount frame push callkit owner purge",
        "✅ Notification settings initialized|🔐 Initializing Matrix service...|✅ Matrix service initialized|"
        "⚠️ Notification service init error: boom|✅ CallKit service initialized", true},
    StartupCase{"permission",
        "fonts sdk cache connectivity settings lease matrix onboarding mount frame push permission callkit owner purge",
        "✅ Notification settings initialized|🔐 Initializing Matrix service...|✅ Matrix service initialized|"
        "⚠️ Notification service init error: boom|✅ CallKit service initialized", true},
    StartupCase{"callkit", kAllSteps,
        "✅ Notification settings initialized|🔐 Initializing Matrix service...|✅ Matrix service initialized|"
        "✅ Push notification service initialized|⚠️ CallKit init error: boom", true},
    StartupCase{"owner", kAllSteps,
        "✅ Notification settings initialized|🔐 Initializing Matrix service...|✅ Matrix service initialized|"
        "✅ Push notification service initialized|✅ CallKit service initialized|"
        "⚠️ Store ownership lock error: boom", true},
    // The lease cannot be had: the Matrix store is never opened, nothing is mounted and no service starts.
    StartupCase{"lease", "fonts sdk cache connectivity settings lease",
        "✅ Notification settings initialized|🔥 Uncaught error in main: cannot create the folder of the session lock: "
        "<dir>/blocked/data", false},
    // A failed Matrix initialisation still mounts the root view; the sign-in screens try again.
    StartupCase{"matrix", kAllSteps,
        "✅ Notification settings initialized|🔐 Initializing Matrix service...|"
        "⚠️ Matrix init failed: boom - will retry on login|✅ Push notification service initialized|"
        "✅ CallKit service initialized", true},
    StartupCase{"onboarding", kAllSteps, kAllLines, true}));

// The view goes before its first frame (the window closes while starting): the services after the frame never
// start on the way out.
TEST(StartupAfterFirstFrame, ServicesDoNotStartWhenTheFrameNeverComes)
{
    auto trace = std::make_shared<Trace>();
    StartupSteps steps;
    QTemporaryDir folder;
    MatrixSessionLease lease(folder.path());
    lease.start();
    steps.acquireLease = [&lease] { return lease.attempt(); };
    steps.mountRootView = [trace] { trace->run(u"mount"_s); };
    steps.afterFirstFrame = [](std::function<void()> painted) {
        // What the view's watcher does when the view is deleted first: the call is dropped.
        QTimer::singleShot(1, [dropped = std::move(painted)] {});
    };
    steps.initializePushNotifications = [trace] { return asyncStep(trace, u"push"_s); };
    steps.initializeCallKit = [trace] { return asyncStep(trace, u"callkit"_s); };
    steps.startStoreOwnershipKeeper = [trace] { return asyncStep(trace, u"owner"_s); };
    steps.purgeNotificationContextIfDue = [trace] { trace->run(u"purge"_s); };
    steps.print = [trace](const QString& line) { trace->lines << line; };

    test::runTask(startApplication(std::move(steps)));

    EXPECT_EQ(trace->calls.join(u' '), u"mount"_s);
    EXPECT_TRUE(trace->lines.isEmpty()) << trace->lines.join(u'|').toStdString();
}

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
