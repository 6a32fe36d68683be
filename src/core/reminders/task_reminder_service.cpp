#include "core/reminders/task_reminder_service.h"

#include "platform/json/qt_json.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTaskTitlePrefix = u"⏰ Nhắc việc: "_s;
const QString kPersonalScheduledTitlePrefix = u"⏰ Nhắc hẹn tin nhắn từ "_s;
const QString kPersonalFiredTitlePrefix = u"⏰ Nhắc hẹn: "_s;

const QStringList kWholeGroupNames = {u"cả nhóm"_s, u"ca nhom"_s, u"mọi người"_s, u"moi nguoi"_s, u"tất cả"_s,
                                      u"tat ca"_s,   u"all"_s,     u"room"_s,      u"everyone"_s};
const QStringList kCreatorOnlyNames = {u"tôi"_s, u"toi"_s, u"me"_s};

void print(const QString& line)
{
    qInfo().noquote() << line;
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// {"room_id": ..., "event_id": ...}, compact; the event id only when there is one.
QString payloadFor(const QString& roomId, const QString& eventId)
{
    nlohmann::ordered_json payload;
    payload["room_id"] = platform::json::toStdString(roomId);
    if (!eventId.isEmpty())
        payload["event_id"] = platform::json::toStdString(eventId);
    return platform::json::toQString(payload.dump());
}

platform::LocalNotification reminderNotification(const QString& title, const QString& body, const QString& payload)
{
    platform::LocalNotification notification;
    notification.title = title;
    notification.body = body;
    notification.group = QString::fromLatin1(TaskReminderService::kNotificationGroup);
    notification.payload = payload;
    return notification;
}

QString notificationKeyFor(const QString& reminderKey)
{
    return reminderKey.startsWith(u"msg:"_s) ? reminderKey : u"task:"_s + reminderKey;
}

} // namespace

TaskReminderService& TaskReminderService::instance()
{
    static TaskReminderService service;
    return service;
}

TaskReminderService::TaskReminderService(Environment environment)
    : environment_(std::move(environment))
{
    if (!environment_.clock)
        environment_.clock = std::make_shared<SystemReminderClock>();
    if (!environment_.preferences)
        environment_.preferences = [] { return platform::prefs::Preferences(); };
    if (!environment_.notifications)
        environment_.notifications = [] {
            return platform::registry().require<platform::LocalNotificationService>(platform::names::localNotifications);
        };
}

TaskReminderService::~TaskReminderService()
{
    dispose();
}

void TaskReminderService::setInAppNotificationSink(std::shared_ptr<InAppNotificationSink> sink)
{
    environment_.inApp = std::move(sink);
}

void TaskReminderService::loadFiredHistory()
{
    if (historyLoaded_)
        return;
    historyLoaded_ = true;
    try {
        const QStringList stored = environment_.preferences().getStringList(QString::fromLatin1(kFiredKey));
        for (const QString& identity : stored) {
            if (identity.isEmpty() || fired_.contains(identity))
                continue;
            fired_.insert(identity);
            firedOrder_.append(identity);
        }
    } catch (...) {
        // Without the history a reminder may be given a second time; nothing worse.
    }
}

bool TaskReminderService::shouldRemindUser(const std::optional<QString>& displayName,
                                           const std::optional<QString>& userId, const MatrixTask& task)
{
    const QString uid = userId.value_or(QString()).trimmed();
    if (!uid.isEmpty() && (uid == task.creatorId || uid == task.assigneeId))
        return true;

    const QString assignee = task.assigneeName.value_or(QString()).trimmed();
    if (assignee.isEmpty())
        return true;
    QString name = assignee.toLower();
    qsizetype at = 0;
    while (at < name.size() && name.at(at) == u'@')
        ++at;
    name = name.mid(at);
    if (name.isEmpty())
        return true;
    if (kWholeGroupNames.contains(name))
        return true;
    // "Me" names the task's creator, who was answered above.
    if (kCreatorOnlyNames.contains(name))
        return false;

    if (!uid.isEmpty()) {
        const QString lowerUid = uid.toLower();
        if (name == lowerUid)
            return true;
        QString local = lowerUid;
        if (local.startsWith(u'@')) {
            local = local.mid(1);
            const qsizetype colon = local.indexOf(u':');
            if (colon >= 0)
                local.truncate(colon);
        }
        if (!local.isEmpty() && name.contains(local))
            return true;
    }

    const QString display = displayName.value_or(QString()).trimmed().toLower();
    if (display.isEmpty())
        return false;
    return name == display || display.contains(name) || name.contains(display);
}

std::optional<QDateTime> TaskReminderService::computeFireTime(const MatrixTask& task) const
{
    if (task.status == TaskStatus::completed || task.status == TaskStatus::cancelled || !task.dueDate)
        return std::nullopt;
    const QDateTime current = now();
    if (*task.dueDate <= current)
        return std::nullopt;
    const int lead = std::max(0, task.reminderMinutesBefore);
    const QDateTime fire = task.dueDate->addSecs(-qint64(lead) * 60);
    return fire > current ? fire : current.addSecs(2);
}

QString TaskReminderService::reminderKey(const MatrixTask& task)
{
    return task.id.isEmpty() ? task.eventId : task.id;
}

QString TaskReminderService::reminderIdentity(const MatrixTask& task)
{
    const qint64 due = task.dueDate ? task.dueDate->toMSecsSinceEpoch() : 0;
    return u"task:%1@%2#%3"_s.arg(reminderKey(task)).arg(due).arg(task.reminderMinutesBefore);
}

quint32 TaskReminderService::notificationIdFor(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : text) {
        hash = (hash ^ unit.unicode()) * 16777619u;
        hash &= 0x7FFFFFFFu;
    }
    return (hash % (1u << 28)) + 805306368u;
}

QString TaskReminderService::formatTaskReminderBody(const MatrixTask& task)
{
    const QString due = task.dueDate ? task.dueDate->toString(u"HH:mm dd/MM/yyyy"_s) : u"Không có thời hạn"_s;
    const QString assignee = task.assigneeName.value_or(QString()).trimmed();
    return u"Hạn: "_s + due + u" • Thực hiện: "_s + (assignee.isEmpty() ? u"Cả nhóm"_s : assignee);
}

void TaskReminderService::scheduleReminder(const std::optional<QString>& displayName,
                                           const std::optional<QString>& userId, const QString& roomId,
                                           const MatrixTask& task)
{
    const QString key = reminderKey(task);
    if (key.isEmpty())
        return;
    if (userId && !shouldRemindUser(displayName, userId, task)) {
        cancelReminder(key);
        return;
    }
    const auto fireAt = computeFireTime(task);
    if (!fireAt) {
        cancelReminder(key);
        return;
    }
    const QString identity = reminderIdentity(task);
    if (fired_.contains(identity))
        return;
    if (scheduled_.value(key) == identity && timers_.count(key))
        return;

    startTimer(key, identity, *fireAt, [this, key, identity, roomId, task] { fireTask(key, identity, roomId, task); });
    const qint64 delayMs = std::max<qint64>(0, now().msecsTo(*fireAt));
    print(u"⏰ [TaskReminder] Đã đặt lịch nhắc cho \"%1\" lúc %2 (còn %3 phút)"_s.arg(
        task.title, fireAt->toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s), QString::number(delayMs / 60000)));
}

void TaskReminderService::schedulePersonalReminder(const PersonalMessageReminder& reminder)
{
    const QString key = u"msg:"_s + reminder.id;
    if (reminder.remindAt <= now()) {
        cancelReminder(key);
        return;
    }
    const QString identity = key + u'@' + QString::number(reminder.remindAt.toMSecsSinceEpoch());
    if (fired_.contains(identity))
        return;
    if (scheduled_.value(key) == identity && timers_.count(key))
        return;
    startTimer(key, identity, reminder.remindAt, [this, key, identity, reminder] { firePersonal(key, identity, reminder); });
}

void TaskReminderService::startTimer(const QString& key, const QString& identity, QDateTime fireAt,
                                     std::function<void()> fire)
{
    qint64 delayMs = now().msecsTo(fireAt);
    if (delayMs < 0)
        delayMs = 1000;
    timers_.erase(key);
    scheduled_.insert(key, identity);
    // The timer of the running process stands in for the operating system's scheduler: the desktop
    // notification is shown when it fires.
    timers_[key] = environment_.clock->runAfter(std::chrono::milliseconds(delayMs), std::move(fire));
}

namespace {

// A reminder's banner: the app's own notice, shown even for the room on screen.
InAppNotification systemBanner(const QString& id, const QString& title, const QString& body, const QString& roomId)
{
    InAppNotification banner;
    banner.id = id;
    banner.title = title;
    banner.body = body;
    banner.roomId = roomId;
    banner.type = InAppNotificationType::system;
    banner.forceShow = true;
    return banner;
}

} // namespace

void TaskReminderService::fireTask(const QString& key, const QString& identity, const QString& roomId,
                                   const MatrixTask& task)
{
    forgetTimer(key);
    markFired(identity);
    const QString title = kTaskTitlePrefix + task.title;
    const QString body = formatTaskReminderBody(task);
    postBanner(systemBanner(u"task_reminder_%1_%2"_s.arg(task.id).arg(now().toMSecsSinceEpoch()), title, body,
                            roomId));
    showNotification(u"task:"_s + key, reminderNotification(title, body, payloadFor(roomId, task.eventId)), true);
}

void TaskReminderService::firePersonal(const QString& key, const QString& identity,
                                       const PersonalMessageReminder& reminder)
{
    forgetTimer(key);
    markFired(identity);
    const QString title = kPersonalFiredTitlePrefix + reminder.senderName;
    postBanner(systemBanner(u"msg_reminder_"_s + reminder.id, title, reminder.snippet, reminder.roomId));
    showNotification(key, reminderNotification(title, reminder.snippet, payloadFor(reminder.roomId, reminder.eventId)),
                     false);
}

void TaskReminderService::cancelReminder(const QString& key)
{
    if (key.isEmpty())
        return;
    forgetTimer(key);
    if (!notifications_)
        return;
    const quint32 id = notificationIdFor(notificationKeyFor(key));
    const auto shown = shownNotifications_.constFind(id);
    if (shown == shownNotifications_.constEnd())
        return;
    const quint32 serverId = *shown;
    shownNotifications_.remove(id);
    try {
        notifications_->cancel(serverId);
    } catch (...) {
    }
}

void TaskReminderService::dispose()
{
    timers_.clear();
    scheduled_.clear();
}

void TaskReminderService::forgetTimer(const QString& key)
{
    timers_.erase(key);
    scheduled_.remove(key);
}

void TaskReminderService::markFired(const QString& identity)
{
    if (!fired_.contains(identity)) {
        fired_.insert(identity);
        firedOrder_.append(identity);
    }
    try {
        const qsizetype from = std::max<qsizetype>(0, firedOrder_.size() - kMaxStoredFired);
        environment_.preferences().setStringList(QString::fromLatin1(kFiredKey), firedOrder_.mid(from));
    } catch (...) {
    }
}

void TaskReminderService::postBanner(InAppNotification banner)
{
    if (environment_.inApp)
        environment_.inApp->notify(banner);
}

void TaskReminderService::showNotification(const QString& notificationKey, platform::LocalNotification notification,
                                           bool reportFailure)
{
    const auto service = ensureNotifications();
    if (!service)
        return;
    const quint32 id = notificationIdFor(notificationKey);
    std::weak_ptr<int> alive = life_;
    auto done = [this, alive, id, reportFailure](quint32 serverId, const QString& error) {
        if (alive.expired())
            return;
        if (!error.isEmpty() || serverId == 0) {
            if (reportFailure)
                print(u"⚠️ Không thể phát system notification cho task reminder: "_s + error);
            return;
        }
        shownNotifications_.insert(id, serverId);
    };
    try {
        service->show(notification, std::move(done));
    } catch (...) {
        if (reportFailure)
            print(u"⚠️ Không thể phát system notification cho task reminder: "_s + errorText(std::current_exception()));
    }
}

std::shared_ptr<platform::LocalNotificationService> TaskReminderService::ensureNotifications()
{
    if (notifications_)
        return notifications_;
    try {
        notifications_ = environment_.notifications();
        if (!notifications_)
            throw std::runtime_error("no local notification service");
    } catch (...) {
        // Reminders still reach the user as in-app banners; the next reminder asks again.
        print(u"ℹ️ [TaskReminder] Local notifications OS scheduler không khả dụng trên môi trường này: "_s
              + errorText(std::current_exception()));
        notifications_.reset();
    }
    return notifications_;
}

} // namespace zv
