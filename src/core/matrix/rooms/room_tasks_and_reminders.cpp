#include "core/matrix/rooms/room_tasks_and_reminders.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/matrix/room_tool_json.h"
#include "core/reminders/task_reminder_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A key that must hold a text, or be absent.
bool taskTextOrAbsent(const nlohmann::json& object, const char* key)
{
    const nlohmann::json& value = platform::json::memberOrNull(object, key);
    return value.is_null() || value.is_string();
}

bool taskNumberOrAbsent(const nlohmann::json& object, const char* key)
{
    const nlohmann::json& value = platform::json::memberOrNull(object, key);
    return value.is_null() || value.is_number();
}

// A starred element whose keys all hold what they should.
std::optional<QString> starredElementProblem(const nlohmann::json& element)
{
    for (const char* key : {"event_id", "room_id", "room_name", "sender_id", "sender_name", "body", "msgtype"}) {
        if (!taskTextOrAbsent(element, key))
            return u"\"%1\" is not a text"_s.arg(QString::fromLatin1(key));
    }
    for (const char* key : {"origin_ts", "starred_at"}) {
        if (!taskNumberOrAbsent(element, key))
            return u"\"%1\" is not a number"_s.arg(QString::fromLatin1(key));
    }
    return std::nullopt;
}

std::optional<QString> reminderElementProblem(const nlohmann::json& element)
{
    for (const char* key : {"id", "roomId", "eventId", "senderName", "snippet", "remindAt", "createdAt"}) {
        if (!taskTextOrAbsent(element, key))
            return u"\"%1\" is not a text"_s.arg(QString::fromLatin1(key));
    }
    return std::nullopt;
}

bool carriesTaskUpdate(const QString& body)
{
    return body.contains(u"[TASK_UPDATE]:"_s) || body.contains(u"\"type\":\"task_update\""_s);
}


} // namespace

RoomTasksAndReminders::RoomTasksAndReminders(MatrixRoomServiceImpl& service)
    : service_(service)
{
    RoomServiceHooks& hooks = service_.hooks();
    hooks.scheduleTaskReminders = [this] { scheduleKnownTaskReminders(); };
    hooks.starredMessages = [this] { return getStarredMessages(); };
    hooks.refreshStarredMessages = [this] { refreshStarredCache(); };
    hooks.refreshPersonalReminders = [this] { refreshPersonalRemindersCache(); };
    hooks.onAccountReset.push_back([this] { reset(); });
}

RoomTasksAndReminders::~RoomTasksAndReminders() = default;

QDateTime RoomTasksAndReminders::now() const
{
    return service_.clock().now();
}

TaskReminderService& RoomTasksAndReminders::reminders() const
{
    if (reminders_)
        return *reminders_;
    return TaskReminderService::instance();
}

void RoomTasksAndReminders::reset()
{
    overlays_.clear();
    notes_.clear();
    lastScanAt_.reset();
    scanRunning_ = false;
    pendingScan_.reset();
    starred_.reset();
    personalReminders_.reset();
    starredIncomplete_ = false;
    remindersIncomplete_ = false;
    ownWrites_.clear();
}

// -- task updates --

void RoomTasksAndReminders::processIncomingTaskUpdateEvent(const QString& body, const QString& eventId,
    const QString& senderId, const std::optional<QDateTime>& time)
{
    try {
        QString text = body;
        const qsizetype marker = text.indexOf(u"[TASK_UPDATE]:"_s);
        if (marker >= 0)
            text = text.mid(marker + 14).trimmed();
        const qsizetype open = text.indexOf(u'{');
        const qsizetype close = text.lastIndexOf(u'}');
        if (open < 0 || close < 0 || close < open)
            return;
        const std::string span = platform::json::toStdString(text.mid(open, close - open + 1));
        const nlohmann::json update = nlohmann::json::parse(span);
        if (!update.is_object())
            return;
        const nlohmann::json& taskIdValue = platform::json::memberOrNull(update, "task_id");
        const nlohmann::json& taskEventIdValue = platform::json::memberOrNull(update, "task_event_id");
        const nlohmann::json& statusValue = platform::json::memberOrNull(update, "status");
        const nlohmann::json& noteValue = platform::json::memberOrNull(update, "note");
        if ((!taskIdValue.is_null() && !taskIdValue.is_string())
            || (!taskEventIdValue.is_null() && !taskEventIdValue.is_string())
            || (!statusValue.is_null() && !statusValue.is_string())
            || (!noteValue.is_null() && !noteValue.is_object()))
            return;
        const QString taskId = platform::json::stringOrEmpty(taskIdValue);
        QString taskEventId = platform::json::stringOrEmpty(taskEventIdValue);
        if (taskEventIdValue.is_null())
            taskEventId = eventId;
        if (statusValue.is_string())
            recordTaskUpdate(taskId, taskEventId, taskStatusFromString(platform::json::stringOrEmpty(statusValue)), senderId, time);
        if (noteValue.is_object())
            recordTaskNote(taskId, taskEventId, TaskNote::fromJson(noteValue));
    } catch (...) {
        // An update that does not parse changes nothing.
    }
}

void RoomTasksAndReminders::recordTaskUpdate(const QString& taskId, const QString& taskEventId, TaskStatus status,
    const QString& senderId, const std::optional<QDateTime>& time)
{
    const QStringList keys = roomtools::recordKeys(taskId, taskEventId);
    QDateTime at = now();
    if (time && time->isValid())
        at = *time;
    for (const QString& key : keys) {
        const auto existing = overlays_.constFind(key);
        // Updates arrive out of order (history snapshots newest first, live ones as they come): the newest wins.
        if (existing != overlays_.constEnd() && existing->updatedAt > at)
            continue;
        TaskOverlay overlay;
        overlay.status = status;
        overlay.updatedAt = at;
        if (status == TaskStatus::completed) {
            overlay.completedBy = senderId;
            overlay.completedAt = at;
        }
        overlays_.insert(key, overlay);
        if (status == TaskStatus::completed || status == TaskStatus::cancelled)
            reminders().cancelReminder(key);
    }
}

std::optional<RoomTasksAndReminders::TaskOverlay> RoomTasksAndReminders::taskOverlay(const QString& key) const
{
    const auto found = overlays_.constFind(key);
    if (found == overlays_.constEnd())
        return std::nullopt;
    return *found;
}

std::vector<TaskNote> RoomTasksAndReminders::taskNotes(const QString& key) const
{
    return notes_.value(key);
}

void RoomTasksAndReminders::restoreTaskOverlay(const QString& key, const std::optional<TaskOverlay>& previous,
    const QDateTime& recordedAt)
{
    const auto current = overlays_.constFind(key);
    if (current == overlays_.constEnd() || current->updatedAt != recordedAt)
        return;
    if (previous)
        overlays_.insert(key, *previous);
    else
        overlays_.remove(key);
}

void RoomTasksAndReminders::recordTaskNote(const QString& taskId, const QString& taskEventId, const TaskNote& note)
{
    for (const QString& key : {taskId, taskEventId}) {
        if (key.isEmpty())
            continue;
        auto& list = notes_[key];
        const bool known = std::any_of(list.begin(), list.end(),
            [&](const TaskNote& existing) { return existing.id == note.id; });
        if (!known)
            list.push_back(note);
    }
}

void RoomTasksAndReminders::forgetTaskNote(const QString& taskId, const QString& taskEventId, const QString& noteId)
{
    for (const QString& key : {taskId, taskEventId}) {
        const auto list = notes_.find(key);
        if (list == notes_.end())
            continue;
        std::erase_if(*list, [&](const TaskNote& note) { return note.id == noteId; });
        if (list->empty())
            notes_.erase(list);
    }
}

std::vector<RoomTasksAndReminders::RoomTaskList> RoomTasksAndReminders::cachedRoomTasks() const
{
    std::vector<RoomTaskList> lists;
    matrix::Client* client = service_.clientOrNull();
    if (!client)
        return lists;
    for (const auto& room : client->rooms().rooms()) {
        if (!room)
            continue;
        const std::vector<TimelineMessage> messages = service_.timelines().cachedMessages(room->id());
        if (messages.empty())
            continue;
        RoomTaskList list{room->id(), {}};
        for (const TimelineMessage& message : messages) {
            if (message.task)
                list.tasks.emplace_back(message.eventId, *message.task);
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

std::vector<RoomTasksAndReminders::SnapshotMessage> RoomTasksAndReminders::roomSnapshot(const QString& roomId) const
{
    std::vector<SnapshotMessage> messages;
    for (const auto& stored : LocalDecryptedMessageStore::instance().getRoomMessagesSnapshot(roomId)) {
        // One conversion of the stored record; the lookups below keep references into it.
        const nlohmann::json record = stored;
        SnapshotMessage message;
        message.body = platform::json::stringOrEmpty(platform::json::memberOrNull(record, "body"));
        message.eventId = platform::json::stringOrEmpty(platform::json::memberOrNull(record, "eventId"));
        message.senderId = platform::json::stringOrEmpty(platform::json::memberOrNull(record, "senderId"));
        message.senderName = platform::json::stringOrEmpty(platform::json::memberOrNull(record, "senderName"));
        const nlohmann::json& timestamp = platform::json::memberOrNull(record, "timestamp");
        if (timestamp.is_number_integer())
            message.time = QDateTime::fromMSecsSinceEpoch(timestamp.get<qint64>());
        messages.push_back(std::move(message));
    }
    return messages;
}

std::optional<MatrixTask> RoomTasksAndReminders::parseTask(const QString& body, const QString& eventId,
    const QString& senderId, const QString& senderName, const QDateTime& time) const
{
    return MatrixTask::parseFromMessageBody(body, eventId, senderId, senderName, time);
}

MatrixTask RoomTasksAndReminders::overlaid(MatrixTask task, const QString& eventId) const
{
    std::optional<TaskOverlay> overlay;
    if (!task.id.isEmpty())
        overlay = taskOverlay(task.id);
    if (!overlay && !eventId.isEmpty())
        overlay = taskOverlay(eventId);
    if (overlay) {
        task.status = overlay->status;
        task.completedBy = std::nullopt;
        if (!overlay->completedBy.isEmpty())
            task.completedBy = overlay->completedBy;
        task.completedAt = overlay->completedAt;
    }
    std::vector<TaskNote> extra = notes_.value(task.id);
    if (extra.empty())
        extra = notes_.value(eventId);
    for (const TaskNote& note : extra) {
        const bool known = std::any_of(task.notes.begin(), task.notes.end(),
            [&](const TaskNote& existing) { return existing.id == note.id; });
        if (!known)
            task.notes.push_back(note);
    }
    return task;
}

// -- tasks across rooms --

std::vector<MatrixTask> RoomTasksAndReminders::getAllTasksAcrossRooms()
{
    std::map<QString, MatrixTask> byKey;
    const std::vector<RoomTaskList> cached = cachedRoomTasks();
    QSet<QString> cachedRooms;
    for (const RoomTaskList& list : cached)
        cachedRooms.insert(list.roomId);

    if (matrix::Client* client = service_.clientOrNull(); client && service_.isLoggedIn()) {
        for (const auto& room : client->rooms().rooms()) {
            if (!room || room->membership() != matrix::Membership::Join || room->isSpace())
                continue;
            if (cachedRooms.contains(room->id()))
                continue;
            const std::vector<SnapshotMessage> snapshot = roomSnapshot(room->id());
            if (snapshot.empty())
                continue;
            for (const SnapshotMessage& message : snapshot) {
                if (carriesTaskUpdate(message.body))
                    processIncomingTaskUpdateEvent(message.body, message.eventId, message.senderId, message.time);
            }
            for (const SnapshotMessage& message : snapshot) {
                if (!MatrixTask::mayCarryPayload(message.body))
                    continue;
                QString senderName = message.senderName;
                if (senderName.isEmpty())
                    senderName = message.senderId;
                QDateTime time = now();
                if (message.time)
                    time = *message.time;
                std::optional<MatrixTask> task
                    = parseTask(message.body, message.eventId, message.senderId, senderName, time);
                if (!task)
                    continue;
                MatrixTask result = overlaid(std::move(*task), message.eventId);
                result.roomId = room->id();
                QString key = result.id;
                if (key.isEmpty())
                    key = message.eventId;
                byKey.insert_or_assign(key, std::move(result));
            }
        }
    }

    for (const RoomTaskList& list : cached) {
        for (const auto& [eventId, task] : list.tasks) {
            MatrixTask copy = task;
            copy.roomId = list.roomId;
            QString key = copy.id;
            if (key.isEmpty())
                key = eventId;
            byKey.insert_or_assign(key, std::move(copy));
        }
    }

    std::vector<MatrixTask> tasks;
    tasks.reserve(byKey.size());
    for (auto& [key, task] : byKey)
        tasks.push_back(std::move(task));
    std::stable_sort(tasks.begin(), tasks.end(), [](const MatrixTask& a, const MatrixTask& b) {
        const bool aDone = a.status == TaskStatus::completed;
        const bool bDone = b.status == TaskStatus::completed;
        if (aDone != bDone)
            return !aDone;
        if (a.dueDate && b.dueDate)
            return *a.dueDate < *b.dueDate;
        if (a.dueDate.has_value() != b.dueDate.has_value())
            return a.dueDate.has_value();
        return a.createdAt > b.createdAt;
    });
    return tasks;
}

// -- reminder scans --

void RoomTasksAndReminders::scheduleKnownTaskReminders()
{
    if (!service_.isLoggedIn() || scanRunning_)
        return;
    const QDateTime current = now();
    if (lastScanAt_ && lastScanAt_->msecsTo(current) < kScanInterval.count())
        return;
    lastScanAt_ = current;
    scanRunning_ = true;
    std::weak_ptr<int> alive = life_;
    pendingScan_ = service_.clock().startTimer(std::chrono::milliseconds(0), [this, alive] {
        if (alive.expired())
            return;
        try {
            reminders().loadFiredHistory();
            runTaskReminderScan();
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ Task reminder scan failed: "_s + QString::fromUtf8(error.what());
        }
        scanRunning_ = false;
    });
}

void RoomTasksAndReminders::runTaskReminderScan()
{
    if (!service_.isLoggedIn())
        return;
    const QString ownUserId = service_.client().userId();
    try {
        for (const MatrixTask& task : getAllTasksAcrossRooms()) {
            if (!task.roomId || task.roomId->isEmpty())
                continue;
            std::optional<QString> displayName;
            if (const auto room = service_.getRoomById(*task.roomId))
                displayName = room->memberOrBare(ownUserId).displayName();
            reminders().scheduleReminder(displayName, ownUserId, *task.roomId, task);
        }
        for (const PersonalMessageReminder& reminder : getPersonalReminders())
            reminders().schedulePersonalReminder(reminder);
    } catch (...) {
        // A scan that fails ends quietly; the next one starts 30 seconds later at the earliest.
    }
}

// -- starred messages and personal reminders --

std::optional<nlohmann::json> RoomTasksAndReminders::accountData(const char* type) const
{
    matrix::Client& client = service_.client();
    return client.store().accountData().get(QString::fromLatin1(type));
}

std::vector<StarredMessage> RoomTasksAndReminders::getStarredMessages()
{
    if (starred_)
        return *starred_;
    if (!service_.isLoggedIn())
        return {};
    std::vector<StarredMessage> list;
    bool incomplete = false;
    try {
        const nlohmann::json content = accountData(kStarredType).value_or(nlohmann::json());
        const nlohmann::json& messages = platform::json::memberOrNull(content, "messages");
        if (messages.is_array()) {
            for (const auto& element : messages) {
                if (!element.is_object())
                    continue;
                if (const auto problem = starredElementProblem(element)) {
                    qDebug().noquote() << u"⚠️ Error reading starred messages: "_s + *problem;
                    incomplete = true;
                    continue;
                }
                list.push_back(StarredMessage::fromJson(element));
            }
            std::stable_sort(list.begin(), list.end(),
                [](const StarredMessage& a, const StarredMessage& b) { return a.starredAt > b.starredAt; });
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Error reading starred messages: "_s + QString::fromUtf8(error.what());
        list.clear();
        incomplete = true;
    }
    starredIncomplete_ = incomplete;
    starred_ = list;
    return list;
}

std::optional<std::vector<nlohmann::json>> RoomTasksAndReminders::unreadableElements(const char* type) const
{
    const bool starred = QByteArrayView(type) == QByteArrayView(kStarredType);
    std::vector<nlohmann::json> elements;
    try {
        const nlohmann::json content = accountData(type).value_or(nlohmann::json());
        const nlohmann::json& list = platform::json::memberOrNull(content, starred ? "messages" : "reminders");
        if (!list.is_array())
            return elements;
        for (const auto& element : list) {
            if (!element.is_object())
                continue;
            std::optional<QString> problem;
            if (starred)
                problem = starredElementProblem(element);
            else
                problem = reminderElementProblem(element);
            if (problem)
                elements.push_back(element);
        }
    } catch (...) {
        return std::nullopt;
    }
    return elements;
}

QCoro::Task<void> RoomTasksAndReminders::writeAccountList(const char* type, nlohmann::ordered_json entries)
{
    const bool starred = QByteArrayView(type) == QByteArrayView(kStarredType);
    // Elements the last read could not understand are written back as they were, after the entries.
    bool incomplete = remindersIncomplete_;
    if (starred)
        incomplete = starredIncomplete_;
    if (incomplete) {
        const auto leftOut = unreadableElements(type);
        if (!leftOut)
            throw std::runtime_error("the stored list could not be read");
        for (const nlohmann::json& element : *leftOut)
            entries.push_back(nlohmann::ordered_json(element));
    }
    matrix::Client& client = service_.client();
    const QString userId = client.userId();
    if (userId.isEmpty())
        throw std::runtime_error("User ID not available");
    nlohmann::ordered_json content;
    if (starred)
        content["messages"] = std::move(entries);
    else
        content["reminders"] = std::move(entries);
    recordOwnWrite(type, nlohmann::json(content));
    std::shared_ptr<matrix::Api> api = client.sharedApi();
    auto writing = matrix::setAccountData(*api, userId, QString::fromLatin1(type), std::move(content));
    co_await std::move(writing);
}

void RoomTasksAndReminders::recordOwnWrite(const char* type, const nlohmann::json& content)
{
    constexpr size_t kRememberedWrites = 16;
    auto& writes = ownWrites_[QString::fromLatin1(type)];
    writes.push_back(content);
    if (writes.size() > kRememberedWrites)
        writes.erase(writes.begin());
}

void RoomTasksAndReminders::forgetOwnWrites(const char* type)
{
    ownWrites_.remove(QString::fromLatin1(type));
}

bool RoomTasksAndReminders::isOutdatedEcho(const char* type)
{
    const auto found = ownWrites_.find(QString::fromLatin1(type));
    if (found == ownWrites_.end() || found->empty())
        return false;
    std::optional<nlohmann::json> content;
    try {
        content = accountData(type);
    } catch (...) {
        return false;
    }
    if (!content)
        return false;
    if (*content == found->back()) {
        ownWrites_.erase(found);
        return false;
    }
    return std::find(found->begin(), found->end(), *content) != found->end();
}

void RoomTasksAndReminders::refreshStarredCache()
{
    if (isOutdatedEcho(kStarredType))
        return;
    starred_.reset();
    emitStarredMessages();
}

void RoomTasksAndReminders::emitStarredMessages()
{
    emit service_.starredMessagesChanged(getStarredMessages());
}

std::vector<PersonalMessageReminder> RoomTasksAndReminders::getPersonalReminders()
{
    if (personalReminders_)
        return *personalReminders_;
    if (!service_.isLoggedIn())
        return {};
    std::vector<PersonalMessageReminder> list;
    bool incomplete = false;
    try {
        const nlohmann::json content = accountData(kRemindersType).value_or(nlohmann::json());
        const nlohmann::json& entries = platform::json::memberOrNull(content, "reminders");
        const QDateTime readAt = now();
        if (entries.is_array()) {
            for (const auto& element : entries) {
                if (!element.is_object())
                    continue;
                if (reminderElementProblem(element)) {
                    incomplete = true;
                    continue;
                }
                PersonalMessageReminder reminder = PersonalMessageReminder::fromJson(element);
                if (reminder.remindAt > readAt)
                    list.push_back(std::move(reminder));
            }
            std::stable_sort(list.begin(), list.end(), [](const PersonalMessageReminder& a,
                                                           const PersonalMessageReminder& b) {
                return a.remindAt < b.remindAt;
            });
        }
    } catch (...) {
        list.clear();
        incomplete = true;
    }
    remindersIncomplete_ = incomplete;
    personalReminders_ = list;
    return list;
}

void RoomTasksAndReminders::refreshPersonalRemindersCache()
{
    if (isOutdatedEcho(kRemindersType))
        return;
    const std::vector<PersonalMessageReminder> before = personalReminders_.value_or(std::vector<PersonalMessageReminder>());
    personalReminders_.reset();
    const std::vector<PersonalMessageReminder> after = getPersonalReminders();
    // A reminder another device replaced by a newer one on the same message must not fire here any more.
    for (const PersonalMessageReminder& earlier : before) {
        const bool replaced = std::any_of(after.begin(), after.end(), [&](const PersonalMessageReminder& reminder) {
            return reminder.eventId == earlier.eventId && reminder.id != earlier.id;
        });
        if (replaced)
            reminders().cancelReminder(u"msg:"_s + earlier.id);
    }
    for (const PersonalMessageReminder& reminder : after)
        reminders().schedulePersonalReminder(reminder);
}

} // namespace zv
