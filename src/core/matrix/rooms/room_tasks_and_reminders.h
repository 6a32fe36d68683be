#pragma once

#include "core/matrix/matrix_task.h"
#include "core/matrix/rooms/starred_message.h"
#include "core/reminders/personal_message_reminder.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

class MatrixRoomServiceImpl;
class RoomServiceTimer;
class TaskReminderService;

// Tasks across rooms, reminder scans, and the reading side of starred messages and personal reminders.
//
// Tasks travel as "[TASK_DATA]:" texts, their changes as "[TASK_UPDATE]:" texts. The latest status, the
// completer, the update time and the notes that updates carried are kept per task id and per task event id;
// an older update never replaces a newer one. getAllTasksAcrossRooms() overlays them on the tasks of every
// room the device knows of. The reminder scan hands every task and personal reminder to the reminder service,
// at most one scan at a time and at least 30 seconds apart.
//
// Starred messages ("im.vanu.starred_messages") and personal reminders ("im.vanu.personal_reminders") are
// read from the account data, cached until the next refresh or reset; a malformed element is left out on its
// own, and such a read is recorded as incomplete so that no writer stores a list built from it. Main thread
// only.
class RoomTasksAndReminders
{
public:
    static constexpr std::chrono::milliseconds kScanInterval{30000};
    static constexpr const char* kStarredType = "im.vanu.starred_messages";
    static constexpr const char* kRemindersType = "im.vanu.personal_reminders";

    // Fills the service's task, starred and reminder hooks.
    explicit RoomTasksAndReminders(MatrixRoomServiceImpl& service);
    ~RoomTasksAndReminders();
    RoomTasksAndReminders(const RoomTasksAndReminders&) = delete;
    RoomTasksAndReminders& operator=(const RoomTasksAndReminders&) = delete;

    // -- tasks --
    // Every task of every joined room (cached message lists first-hand, else the rooms' message snapshots
    // with the task updates applied): open tasks first by due date, then completed ones. Never fails.
    std::vector<MatrixTask> getAllTasksAcrossRooms();
    // Reads a "[TASK_UPDATE]:" text and records what it says; ignores what does not parse.
    void processIncomingTaskUpdateEvent(const QString& body, const QString& eventId, const QString& senderId,
        const std::optional<QDateTime>& time);
    // Records a status change under the task id and the task event id, unless a newer one is recorded.
    void recordTaskUpdate(const QString& taskId, const QString& taskEventId, TaskStatus status,
        const QString& senderId, const std::optional<QDateTime>& time);
    // The scan gate: starts a reminder scan unless one runs or the last started less than 30 s ago.
    void scheduleKnownTaskReminders();
    // Hands every task and personal reminder to the reminder service.
    void runTaskReminderScan();
    // The reminder service the scans feed; the process-wide one unless replaced (tests).
    void setReminderService(TaskReminderService* reminders) { reminders_ = reminders; }
    TaskReminderService& reminderService() const { return reminders(); }
    bool isScanRunning() const { return scanRunning_; }
    std::optional<QDateTime> lastScanAt() const { return lastScanAt_; }

    // What the updates recorded for a task, by task id or event id (event conversion applies it too).
    struct TaskOverlay
    {
        TaskStatus status = TaskStatus::pending;
        QString completedBy;
        std::optional<QDateTime> completedAt;
        QDateTime updatedAt;
    };
    std::optional<TaskOverlay> taskOverlay(const QString& key) const;
    std::vector<TaskNote> taskNotes(const QString& key) const;
    // Takes back a status change of the user that did not go out: the key gets `previous` again (none: no
    // record), unless an update other than the one recorded at `recordedAt` replaced it meanwhile.
    void restoreTaskOverlay(const QString& key, const std::optional<TaskOverlay>& previous, const QDateTime& recordedAt);
    // Adds the note under the task id and the task event id (each when not empty) unless one with its id is
    // there; forgetTaskNote takes it off both again.
    void recordTaskNote(const QString& taskId, const QString& taskEventId, const TaskNote& note);
    void forgetTaskNote(const QString& taskId, const QString& taskEventId, const QString& noteId);

    // -- starred messages and personal reminders --
    // The starred list, latest star first; empty when not signed in.
    std::vector<StarredMessage> getStarredMessages();
    // Reads the starred list again and publishes it.
    void refreshStarredCache();
    // Publishes the current starred list (MatrixRoomService::starredMessagesChanged).
    void emitStarredMessages();
    // The reminders still to come, soonest first; empty when not signed in.
    std::vector<PersonalMessageReminder> getPersonalReminders();
    // Reads the reminders again and hands each to the reminder service.
    void refreshPersonalRemindersCache();
    // Whether the last read of the list left something out (a malformed element) or failed: a writer must
    // not store a list built from that read.
    bool starredReadIncomplete() const { return starredIncomplete_; }
    bool remindersReadIncomplete() const { return remindersIncomplete_; }

    // The account changed: empties the overlays, the scan time and both caches.
    void reset();

private:
    struct SnapshotMessage
    {
        QString body;
        QString eventId;
        QString senderId;
        QString senderName;
        std::optional<QDateTime> time;
    };

    // The tasks of one room's cached message list, with the event id of each task's message.
    struct RoomTaskList
    {
        QString roomId;
        std::vector<std::pair<QString, MatrixTask>> tasks;
    };

    QDateTime now() const;
    std::vector<RoomTaskList> cachedRoomTasks() const;
    std::optional<MatrixTask> parseTask(const QString& body, const QString& eventId, const QString& senderId,
        const QString& senderName, const QDateTime& time) const;
    TaskReminderService& reminders() const;
    std::optional<nlohmann::json> accountData(const char* type) const;
    std::vector<SnapshotMessage> roomSnapshot(const QString& roomId) const;
    MatrixTask overlaid(MatrixTask task, const QString& eventId) const;

    MatrixRoomServiceImpl& service_;
    TaskReminderService* reminders_ = nullptr;

    QHash<QString, TaskOverlay> overlays_;
    QHash<QString, std::vector<TaskNote>> notes_;
    std::optional<QDateTime> lastScanAt_;
    bool scanRunning_ = false;
    std::unique_ptr<RoomServiceTimer> pendingScan_;

    std::optional<std::vector<StarredMessage>> starred_;
    std::optional<std::vector<PersonalMessageReminder>> personalReminders_;
    bool starredIncomplete_ = false;
    bool remindersIncomplete_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
