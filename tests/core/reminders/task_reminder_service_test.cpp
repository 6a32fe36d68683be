#include "core/reminders/task_reminder_service.h"
#include "tests/core/reminders/reminder_test_doubles.h"

#include "host/services/freedesktop_notifications.h"
#include "host/services/settings_preferences.h"

#include <nlohmann/json.hpp>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FakeClock;
using test::NotificationServer;

class RecordingBanners final : public InAppNotificationSink
{
public:
    void notify(const InAppNotification& notification) override { posted.append(notification); }
    QList<InAppNotification> posted;
};

const QDateTime kStart(QDate(2025, 3, 1), QTime(9, 0));

MatrixTask taskDueIn(std::chrono::minutes due, int lead, const QString& id = u"t1"_s)
{
    MatrixTask task;
    task.id = id;
    task.eventId = u"$ev_"_s + id;
    task.title = u"Báo cáo quý"_s;
    task.dueDate = kStart.addSecs(std::chrono::seconds(due).count());
    task.creatorId = u"@lan:hs.example"_s;
    task.reminderMinutesBefore = lead;
    return task;
}

// The service with a fake clock, a recording banner bus, the preferences in a temporary INI file and the real
// desktop notification client talking to a test notification server on the session bus.
class ReminderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run through scripts/test";
        ASSERT_TRUE(server_.registered());
    }

    std::unique_ptr<TaskReminderService> makeService(std::shared_ptr<host::SettingsPreferences> prefs = {})
    {
        if (!prefs)
            prefs = prefsService_;
        TaskReminderService::Environment environment;
        environment.clock = clock_;
        environment.preferences = [prefs] { return platform::prefs::Preferences(prefs); };
        environment.notifications = [this] {
            ++notificationLookups_;
            if (!notificationsAvailable_)
                throw std::runtime_error("no notification server");
            return notifications_;
        };
        environment.inApp = banners_;
        return std::make_unique<TaskReminderService>(environment);
    }

    // Preferences as a later run of the app reads them: a new store over a copy of the file.
    std::shared_ptr<host::SettingsPreferences> nextRunPrefs()
    {
        const QString copy = folder_.filePath(u"run-%1.ini"_s.arg(++runs_));
        EXPECT_TRUE(QFile::copy(iniPath_, copy));
        return std::make_shared<host::SettingsPreferences>(copy);
    }

    QStringList storedFired(const std::shared_ptr<host::SettingsPreferences>& prefs) const
    {
        return platform::prefs::Preferences(prefs).getStringList(QString::fromLatin1(TaskReminderService::kFiredKey));
    }

    void waitForShown(int count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return server_.shown.size() >= count; }, 5000));
    }

    const QString busName_ = u"org.zentrivo.test.Reminders.p%1"_s.arg(QCoreApplication::applicationPid());
    NotificationServer server_{busName_};
    std::shared_ptr<host::FreedesktopNotifications> notifications_ =
        std::make_shared<host::FreedesktopNotifications>(QDBusConnection::sessionBus(), busName_);
    bool notificationsAvailable_ = true;
    int notificationLookups_ = 0;
    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> prefsService_ = std::make_shared<host::SettingsPreferences>(iniPath_);
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(kStart);
    std::shared_ptr<RecordingBanners> banners_ = std::make_shared<RecordingBanners>();
    int runs_ = 0;
};

// --- when a task's reminder fires ---

struct FireCase
{
    const char* name;
    std::optional<int> dueMinutes;  // none: no due date
    int lead;
    TaskStatus status;
    std::optional<qint64> fireSeconds;  // from now; none: no reminder
};

class FireTime : public ReminderTest, public ::testing::WithParamInterface<FireCase>
{
};

TEST_P(FireTime, IsTheLeadBeforeTheDueDate)
{
    const auto& c = GetParam();
    auto task = taskDueIn(std::chrono::minutes(c.dueMinutes.value_or(0)), c.lead);
    if (!c.dueMinutes)
        task.dueDate.reset();
    task.status = c.status;
    auto service = makeService();

    const auto fire = service->computeFireTime(task);
    ASSERT_EQ(fire.has_value(), c.fireSeconds.has_value());
    if (fire) {
        EXPECT_EQ(kStart.secsTo(*fire), *c.fireSeconds);
    }

    service->scheduleReminder(std::nullopt, std::nullopt, u"!room:hs.example"_s, task);
    if (c.fireSeconds) {
        EXPECT_EQ(clock_->pending(), QList<QDateTime>{kStart.addSecs(*c.fireSeconds)});
    } else {
        EXPECT_TRUE(clock_->pending().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FireTime,
                         ::testing::Values(FireCase{"LeadBeyondDueFiresIn2s", 10, 30, TaskStatus::pending, 2},
                                           FireCase{"LeadBeforeDue", 60, 15, TaskStatus::inProgress, 45 * 60},
                                           FireCase{"NegativeLeadIsZero", 60, -5, TaskStatus::pending, 60 * 60},
                                           FireCase{"LeadEqualToDueFiresIn2s", 15, 15, TaskStatus::pending, 2},
                                           FireCase{"Completed", 60, 15, TaskStatus::completed, std::nullopt},
                                           FireCase{"Cancelled", 60, 15, TaskStatus::cancelled, std::nullopt},
                                           FireCase{"NoDueDate", std::nullopt, 15, TaskStatus::pending, std::nullopt},
                                           FireCase{"DueNow", 0, 0, TaskStatus::pending, std::nullopt},
                                           FireCase{"Overdue", -1, 0, TaskStatus::pending, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- whom a task concerns ---

struct ConcernCase
{
    const char* name;
    const char* assigneeName;  // null: none
    const char* assigneeId;
    const char* userId;
    const char* displayName;
    bool reminded;
};

class Concern : public ::testing::TestWithParam<ConcernCase>
{
};

TEST_P(Concern, DecidesWhetherTheUserIsReminded)
{
    const auto& c = GetParam();
    auto task = taskDueIn(60min, 15);
    task.creatorId = u"@lan:hs.example"_s;
    task.assigneeId = QString::fromUtf8(c.assigneeId);
    if (c.assigneeName)
        task.assigneeName = QString::fromUtf8(c.assigneeName);
    const auto user = c.userId ? std::optional<QString>(QString::fromUtf8(c.userId)) : std::nullopt;
    const auto display = c.displayName ? std::optional<QString>(QString::fromUtf8(c.displayName)) : std::nullopt;
    EXPECT_EQ(TaskReminderService::shouldRemindUser(display, user, task), c.reminded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Concern,
    ::testing::Values(ConcernCase{"Creator", "Minh", "", "@lan:hs.example", nullptr, true},
                      ConcernCase{"AssigneeById", "Minh", "@minh:hs.example", " @minh:hs.example ", nullptr, true},
                      ConcernCase{"NoAssignee", nullptr, "", "@minh:hs.example", nullptr, true},
                      ConcernCase{"BlankAssignee", "   ", "", "@minh:hs.example", nullptr, true},
                      ConcernCase{"OnlyAtSigns", "@@", "", "@minh:hs.example", nullptr, true},
                      ConcernCase{"WholeGroupInCapitals", "@@CẢ NHÓM", "", "@minh:hs.example", nullptr, true},
                      ConcernCase{"Everyone", "everyone", "", "@minh:hs.example", nullptr, true},
                      ConcernCase{"MeIsOnlyTheCreator", "tôi", "", "@minh:hs.example", "Tôi", false},
                      ConcernCase{"MeForCreator", "Tôi", "", "@lan:hs.example", nullptr, true},
                      ConcernCase{"NameIsUserId", "@Minh:HS.example", "", "@minh:hs.example", nullptr, true},
                      ConcernCase{"NameContainsLocalpart", "anh minh", "", "@minh:hs.example", nullptr, true},
                      ConcernCase{"DisplayNameContainsAssignee", "Hoa", "", "@u1:hs.example", "Nguyễn Hoa", true},
                      ConcernCase{"AssigneeContainsDisplayName", "Nguyễn Hoa (kế toán)", "", "@u1:hs.example", "nguyễn hoa", true},
                      ConcernCase{"SomeoneElse", "Tuấn", "", "@u1:hs.example", "Hoa", false},
                      ConcernCase{"SomeoneElseNoDisplayName", "Tuấn", "", "@u1:hs.example", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReminderTest, TaskForSomeoneElseCancelsItsReminder)
{
    auto service = makeService();
    auto task = taskDueIn(60min, 15);
    service->scheduleReminder(u"Hoa"_s, u"@u1:hs.example"_s, u"!room:hs.example"_s, task);
    ASSERT_EQ(clock_->pending().size(), 1);

    task.assigneeName = u"Tuấn"_s;
    service->scheduleReminder(u"Hoa"_s, u"@u1:hs.example"_s, u"!room:hs.example"_s, task);
    EXPECT_TRUE(clock_->pending().isEmpty());
}

// --- scheduling, firing and cancelling ---

TEST_F(ReminderTest, TaskReminderFiresOnceWithABannerAndADesktopNotification)
{
    auto service = makeService();
    auto task = taskDueIn(60min, 15);
    task.assigneeName = u"  Minh "_s;
    service->scheduleReminder(u"Minh"_s, u"@minh:hs.example"_s, u"!room:hs.example"_s, task);

    clock_->advance(45min - 1s);
    EXPECT_TRUE(banners_->posted.isEmpty());
    clock_->advance(1s);

    ASSERT_EQ(banners_->posted.size(), 1);
    const auto& banner = banners_->posted.front();
    EXPECT_EQ(banner.id, u"task_reminder_t1_%1"_s.arg(kStart.addSecs(45 * 60).toMSecsSinceEpoch()));
    EXPECT_EQ(banner.title, u"⏰ Nhắc việc: Báo cáo quý"_s);
    EXPECT_EQ(banner.body, u"Hạn: 10:00 01/03/2025 • Thực hiện: Minh"_s);
    EXPECT_EQ(banner.roomId, u"!room:hs.example"_s);
    EXPECT_EQ(banner.type, InAppNotificationType::system);
    EXPECT_TRUE(banner.forceShow);

    waitForShown(1);
    ASSERT_EQ(server_.shown.size(), 1);
    EXPECT_EQ(server_.shown.front().summary, banner.title);
    EXPECT_EQ(server_.shown.front().body, banner.body);
    EXPECT_EQ(storedFired(prefsService_), QStringList{TaskReminderService::reminderIdentity(task)});

    // The same reminder again is not given twice.
    clock_->advance(1s);
    service->scheduleReminder(u"Minh"_s, u"@minh:hs.example"_s, u"!room:hs.example"_s, task);
    EXPECT_TRUE(clock_->pending().isEmpty());
}

TEST_F(ReminderTest, NotificationCarriesRoomAndEventForItsActivation)
{
    auto service = makeService();
    std::optional<platform::NotificationActivation> activated;
    notifications_->setActivationHandler([&](const platform::NotificationActivation& a) { activated = a; });

    auto task = taskDueIn(10min, 0);
    task.eventId.clear();
    service->scheduleReminder(std::nullopt, std::nullopt, u"!room:hs.example"_s, task);
    clock_->advance(10min);
    waitForShown(1);

    // The server reports a click on the notification.
    server_.emitSignal(u"ActionInvoked"_s, {server_.shown.front().id, u"default"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.has_value(); }, 5000));
    EXPECT_EQ(activated->payload, uR"({"room_id":"!room:hs.example"})"_s);
}

TEST_F(ReminderTest, RescheduleKeepsAnUnchangedReminderAndReplacesAChangedOne)
{
    auto service = makeService();
    auto task = taskDueIn(60min, 15);
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    EXPECT_EQ(clock_->pending(), QList<QDateTime>{kStart.addSecs(45 * 60)});

    task.reminderMinutesBefore = 30;
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    EXPECT_EQ(clock_->pending(), QList<QDateTime>{kStart.addSecs(30 * 60)});

    task.dueDate = kStart.addSecs(120 * 60);
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    EXPECT_EQ(clock_->pending(), QList<QDateTime>{kStart.addSecs(90 * 60)});

    clock_->advance(3h);
    EXPECT_EQ(banners_->posted.size(), 1);
}

TEST_F(ReminderTest, FinishedTaskCancelsItsPendingReminder)
{
    for (const TaskStatus finished : {TaskStatus::completed, TaskStatus::cancelled}) {
        auto service = makeService();
        auto task = taskDueIn(60min, 15);
        service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
        task.status = finished;
        service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
        EXPECT_TRUE(clock_->pending().isEmpty());
    }
    clock_->advance(2h);
    EXPECT_TRUE(banners_->posted.isEmpty());
}

TEST_F(ReminderTest, TaskWithoutIdUsesItsEventIdAndWithoutEitherIsIgnored)
{
    auto service = makeService();
    auto task = taskDueIn(60min, 0, QString());
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    EXPECT_EQ(clock_->pending().size(), 1);
    service->cancelReminder(task.eventId);
    EXPECT_TRUE(clock_->pending().isEmpty());

    task.eventId.clear();
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    EXPECT_TRUE(clock_->pending().isEmpty());
}

TEST_F(ReminderTest, CancellingAFiredReminderClosesItsNotification)
{
    auto service = makeService();
    const auto task = taskDueIn(10min, 0);
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    clock_->advance(10min);
    waitForShown(1);
    // The id the server gave comes back asynchronously.
    QTest::qWait(100);

    service->cancelReminder(u"t1"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server_.closed.isEmpty(); }, 5000));
    EXPECT_EQ(server_.closed, QList<uint>{server_.shown.front().id});
}

TEST_F(ReminderTest, PersonalReminderFiresAtItsTimeAndAPassedOneIsCancelled)
{
    auto service = makeService();
    PersonalMessageReminder reminder{u"r1"_s, u"!room:hs"_s, u"$msg"_s, u"An"_s, u"Nhớ gửi hợp đồng"_s,
                                     kStart.addSecs(3 * 3600), kStart};
    service->schedulePersonalReminder(reminder);
    service->schedulePersonalReminder(reminder);
    EXPECT_EQ(clock_->pending(), QList<QDateTime>{kStart.addSecs(3 * 3600)});

    clock_->advance(3h);
    ASSERT_EQ(banners_->posted.size(), 1);
    EXPECT_EQ(banners_->posted.front().id, u"msg_reminder_r1"_s);
    EXPECT_EQ(banners_->posted.front().title, u"⏰ Nhắc hẹn: An"_s);
    EXPECT_EQ(banners_->posted.front().body, u"Nhớ gửi hợp đồng"_s);
    waitForShown(1);
    EXPECT_EQ(server_.shown.front().summary, u"⏰ Nhắc hẹn: An"_s);
    EXPECT_EQ(storedFired(prefsService_),
              QStringList{u"msg:r1@%1"_s.arg(kStart.addSecs(3 * 3600).toMSecsSinceEpoch())});

    // Moved into the past before it fired: cancelled, never given.
    PersonalMessageReminder other = reminder;
    other.id = u"r2"_s;
    other.remindAt = clock_->now().addSecs(600);
    service->schedulePersonalReminder(other);
    ASSERT_EQ(clock_->pending().size(), 1);
    other.remindAt = clock_->now().addSecs(-1);
    service->schedulePersonalReminder(other);
    EXPECT_TRUE(clock_->pending().isEmpty());
    clock_->advance(1h);
    EXPECT_EQ(banners_->posted.size(), 1);
}

TEST_F(ReminderTest, WithoutADesktopNotificationServiceRemindersStillPostBanners)
{
    notificationsAvailable_ = false;
    auto service = makeService();
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, taskDueIn(10min, 0, u"a"_s));
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, taskDueIn(20min, 0, u"b"_s));
    clock_->advance(10min);
    EXPECT_EQ(banners_->posted.size(), 1);
    EXPECT_EQ(notificationLookups_, 1);

    // The next reminder asks for the service again.
    notificationsAvailable_ = true;
    clock_->advance(10min);
    EXPECT_EQ(banners_->posted.size(), 2);
    EXPECT_EQ(notificationLookups_, 2);
    waitForShown(1);
    EXPECT_EQ(server_.shown.size(), 1);
}

TEST_F(ReminderTest, DisposeStopsEveryTimerButKeepsTheFiredOnes)
{
    auto service = makeService();
    const auto early = taskDueIn(60min, 50, u"a"_s);
    const auto late = taskDueIn(60min, 0, u"b"_s);
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, early);
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, late);
    clock_->advance(10min);
    ASSERT_EQ(banners_->posted.size(), 1);

    service->dispose();
    EXPECT_TRUE(clock_->pending().isEmpty());
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, early);
    EXPECT_TRUE(clock_->pending().isEmpty());
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, late);
    EXPECT_EQ(clock_->pending().size(), 1);
}

// --- the fired history across restarts ---

TEST_F(ReminderTest, FiredRemindersAreNotGivenAgainAfterARestart)
{
    const auto task = taskDueIn(60min, 15);
    {
        auto firstRun = makeService();
        firstRun->loadFiredHistory();
        firstRun->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
        clock_->advance(45min);
        ASSERT_EQ(banners_->posted.size(), 1);
    }

    auto secondRun = makeService(nextRunPrefs());
    secondRun->loadFiredHistory();
    secondRun->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    EXPECT_TRUE(clock_->pending().isEmpty());

    // A new due date is a new reminder.
    auto moved = task;
    moved.dueDate = task.dueDate->addSecs(3600);
    secondRun->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, moved);
    EXPECT_EQ(clock_->pending().size(), 1);
}

TEST_F(ReminderTest, StoredHistoryKeepsTheNewest500)
{
    // 500 reminders of tasks due tomorrow have fired in earlier runs.
    QList<MatrixTask> earlier;
    QStringList stored;
    for (int i = 0; i < 500; ++i) {
        earlier.append(taskDueIn(24h, 0, u"old%1"_s.arg(i)));
        stored.append(TaskReminderService::reminderIdentity(earlier.back()));
    }
    platform::prefs::Preferences(prefsService_).setStringList(QString::fromLatin1(TaskReminderService::kFiredKey), stored);

    auto service = makeService();
    service->loadFiredHistory();
    const auto task = taskDueIn(60min, 55);
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    clock_->advance(5min);
    ASSERT_EQ(banners_->posted.size(), 1);

    const auto nextPrefs = nextRunPrefs();
    const QStringList written = storedFired(nextPrefs);
    ASSERT_EQ(written.size(), 500);
    EXPECT_EQ(written.front(), stored.at(1));
    EXPECT_EQ(written.back(), TaskReminderService::reminderIdentity(task));

    // This process still remembers the oldest one; a later run, reading the newest 500, does not.
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, earlier.front());
    EXPECT_TRUE(clock_->pending().isEmpty());

    auto restarted = makeService(nextPrefs);
    restarted->loadFiredHistory();
    restarted->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    restarted->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, earlier.at(1));
    EXPECT_TRUE(clock_->pending().isEmpty());
    restarted->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, earlier.front());
    EXPECT_EQ(clock_->pending().size(), 1);
}

TEST_F(ReminderTest, HistoryIsReadOnlyOncePerProcess)
{
    auto service = makeService();
    const auto task = taskDueIn(60min, 15);
    service->loadFiredHistory();
    platform::prefs::Preferences(prefsService_)
        .setStringList(QString::fromLatin1(TaskReminderService::kFiredKey),
                       {TaskReminderService::reminderIdentity(task), u"other"_s});
    service->loadFiredHistory();
    service->scheduleReminder(std::nullopt, std::nullopt, u"!r:hs"_s, task);
    EXPECT_EQ(clock_->pending().size(), 1);
}

// --- pure helpers ---

TEST(NotificationId, IsFnv1aFoldedIntoTheReminderRange)
{
    EXPECT_EQ(TaskReminderService::notificationIdFor(u"abc"_s), 977791243u);
    EXPECT_EQ(TaskReminderService::notificationIdFor(QString()), 823958981u);
    for (const QString& text : {u"task:t1"_s, u"msg:r1"_s, u"⏰ nhắc việc 😀"_s, QString(300, u'x')}) {
        const quint32 id = TaskReminderService::notificationIdFor(text);
        EXPECT_GE(id, 805306368u);
        EXPECT_LE(id, 1073741823u);
    }
}

TEST(TaskReminderBody, NamesDueTimeAndAssignee)
{
    auto task = taskDueIn(90min, 0);
    EXPECT_EQ(TaskReminderService::formatTaskReminderBody(task), u"Hạn: 10:30 01/03/2025 • Thực hiện: Cả nhóm"_s);
    task.dueDate.reset();
    task.assigneeName = u" Lan "_s;
    EXPECT_EQ(TaskReminderService::formatTaskReminderBody(task), u"Hạn: Không có thời hạn • Thực hiện: Lan"_s);
}

TEST(TaskReminderIdentity, ChangesWithDueDateAndLead)
{
    auto task = taskDueIn(60min, 15);
    EXPECT_EQ(TaskReminderService::reminderIdentity(task),
              u"task:t1@%1#15"_s.arg(task.dueDate->toMSecsSinceEpoch()));
    task.dueDate.reset();
    task.reminderMinutesBefore = -5;
    EXPECT_EQ(TaskReminderService::reminderIdentity(task), u"task:t1@0#-5"_s);
}

} // namespace
} // namespace zv

