#pragma once

#include "core/matrix/matrix_task.h"
#include "core/notifications/in_app_notification_sink.h"
#include "core/reminders/personal_message_reminder.h"
#include "core/reminders/reminder_clock.h"
#include "platform/prefs/preferences.h"
#include "platform/services/local_notification_service.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv {

// Reminds the signed-in user of tasks before they are due and of the reminders set on single messages: each
// reminder is a timer of the running process that, when it fires, posts an in-app banner and shows a desktop
// notification. Fired reminders are remembered in the preferences store (the newest 500), so none is given
// twice, across restarts too. The room service drives it. Main thread only; nothing here fails towards the
// caller.
class TaskReminderService
{
public:
    static constexpr const char* kFiredKey = "vanu_task_reminders_fired_v1";
    static constexpr int kMaxStoredFired = 500;
    // Notifications of reminders are filed under this group.
    static constexpr const char* kNotificationGroup = "task_reminders_channel";

    using PreferencesSource = std::function<platform::prefs::Preferences()>;
    // The desktop notification service; null or an exception when there is none.
    using NotificationSource = std::function<std::shared_ptr<platform::LocalNotificationService>()>;

    // What the service talks to; an empty member takes the default: the system clock and timers, the
    // registered preferences store and the registered local notification service.
    struct Environment
    {
        std::shared_ptr<ReminderClock> clock;
        PreferencesSource preferences;
        NotificationSource notifications;
        std::shared_ptr<InAppNotificationSink> inApp;
    };

    // The process-wide instance, created on first use.
    static TaskReminderService& instance();

    explicit TaskReminderService(Environment environment = {});
    ~TaskReminderService();
    TaskReminderService(const TaskReminderService&) = delete;
    TaskReminderService& operator=(const TaskReminderService&) = delete;

    // Where banners go; none until the notification subsystem's banner bus is wired in.
    void setInAppNotificationSink(std::shared_ptr<InAppNotificationSink> sink);

    // Reads the fired reminders stored by earlier runs; only the first call of the process does anything.
    void loadFiredHistory();

    // Schedules, keeps or cancels a task's reminder. `userId` and `displayName` are the signed-in user's in
    // the task's room; with a user id, a task that does not concern that user is not reminded.
    void scheduleReminder(const std::optional<QString>& displayName, const std::optional<QString>& userId,
                          const QString& roomId, const MatrixTask& task);
    // Schedules, keeps or cancels a reminder on a message; one whose time has passed is cancelled.
    void schedulePersonalReminder(const PersonalMessageReminder& reminder);
    // A task's key or "msg:" + the reminder's id: stops its timer and removes its desktop notification.
    void cancelReminder(const QString& key);
    // Stops every timer; the fired reminders stay remembered.
    void dispose();

    // Whether the task concerns the user: created by or assigned to them, assigned to nobody or to the whole
    // group, or assigned by a name that matches their id or display name.
    static bool shouldRemindUser(const std::optional<QString>& displayName, const std::optional<QString>& userId,
                                 const MatrixTask& task);
    // When the task's reminder fires: its lead time before the due date, or in 2 s when that moment has
    // passed; none for a finished task or one without a due date ahead.
    std::optional<QDateTime> computeFireTime(const MatrixTask& task) const;
    // The task's id, else its event id.
    static QString reminderKey(const MatrixTask& task);
    // "task:<key>@<due ms>#<lead minutes>": a new due date or lead time is a new reminder.
    static QString reminderIdentity(const MatrixTask& task);
    // A stable notification id in 805,306,368..1,073,741,823 (FNV-1a over the UTF-16 code units).
    static quint32 notificationIdFor(const QString& text);
    // "Hạn: <HH:mm dd/MM/yyyy> • Thực hiện: <assignee>".
    static QString formatTaskReminderBody(const MatrixTask& task);

private:
    void startTimer(const QString& key, const QString& identity, QDateTime fireAt, std::function<void()> fire);
    void fireTask(const QString& key, const QString& identity, const QString& roomId, const MatrixTask& task);
    void firePersonal(const QString& key, const QString& identity, const PersonalMessageReminder& reminder);
    void forgetTimer(const QString& key);
    void markFired(const QString& identity);
    void postBanner(InAppNotification banner);
    void showNotification(const QString& notificationKey, platform::LocalNotification notification, bool reportFailure);
    std::shared_ptr<platform::LocalNotificationService> ensureNotifications();
    QDateTime now() const { return environment_.clock->now(); }

    Environment environment_;
    std::map<QString, std::unique_ptr<ScheduledCall>> timers_;
    QHash<QString, QString> scheduled_;  // key -> identity of its scheduled reminder
    QStringList firedOrder_;
    QSet<QString> fired_;
    bool historyLoaded_ = false;
    std::shared_ptr<platform::LocalNotificationService> notifications_;
    // notificationIdFor(...) of a reminder -> the id the notification server gave the notification shown.
    QHash<quint32, quint32> shownNotifications_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
