// RoomTimelines as the room service builds it: every input read from the service, its session and its text
// rules, and the service's hooks filled with what the core asks of the timelines.

#include "core/matrix/rooms/room_timelines.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/preview_rules.h"
#include "core/matrix/rooms/room_list_texts.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/room_texts.h"
#include "core/reminders/task_reminder_service.h"
#include "core/services/app_log_service.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/session/session_repair.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/timeline.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Reads the service's clock on every call, so that a clock the service is given later is the one used.
class ServiceClock final : public RoomServiceClock
{
public:
    explicit ServiceClock(MatrixRoomServiceImpl& service)
        : service_(service)
    {
    }
    QDateTime now() const override { return service_.clock().now(); }
    std::unique_ptr<RoomServiceTimer> startTimer(std::chrono::milliseconds delay,
        std::function<void()> callback) override
    {
        return service_.clock().startTimer(delay, std::move(callback));
    }

private:
    MatrixRoomServiceImpl& service_;
};

} // namespace

RoomTimelines::RoomTimelines(MatrixRoomServiceImpl& service)
    : QObject(nullptr)
    , clock_(std::make_shared<ServiceClock>(service))
{
    MatrixRoomServiceImpl* s = &service;
    Host& h = host_;
    h.client = [s] { return s->clientOrNull(); };
    h.viewerId = [s] { return s->viewerId(); };
    h.sessionGeneration = [s] { return s->matrix().sessionGeneration(); };
    h.room = [s](const QString& roomId) { return s->getRoomById(roomId); };
    h.otherUserIdInRoom = [s](const QString& roomId) -> std::optional<QString> {
        const auto room = s->getRoomById(roomId);
        if (!room || !s->isDirectChatRoom(*room))
            return std::nullopt;
        return s->getOtherUserIdInRoom(*room, s->viewerId());
    };
    h.senderIdentity = [s](const QString& roomId, const QString& userId, const std::optional<QString>& fallbackName,
                           const std::optional<QString>& fallbackAvatar) {
        const auto room = s->getRoomById(roomId);
        const SenderIdentity identity = s->resolveSenderIdentityIn(room.get(), userId, fallbackName, fallbackAvatar);
        return std::make_pair(identity.displayName, identity.avatarUrl);
    };
    h.memberName = [s](const QString& roomId, const QString& userId) -> std::optional<QString> {
        const auto room = s->getRoomById(roomId);
        if (!room)
            return std::nullopt;
        const matrix::Member member = s->safeGetUserFromMemory(*room, userId);
        if (member.isBare())
            return std::nullopt;
        const QString name = member.displayName();
        if (DisplayNameSanitizer::isRawOrInvalid(name))
            return DisplayNameSanitizer::cleanMatrixId(userId);
        return name;
    };
    h.cachedDecryptedBody = [s](const QString& eventId) { return s->bodies().cachedBody(eventId); };
    h.cachedMessagesChanged = [s](const QString& roomId) { s->noteRoomChanged(roomId); };
    h.isUndecryptedText = [](const QString& text) { return MessageBodies::isUndecryptedTextImpl(text); };
    h.bodyOf = [s](const matrix::Event& event) { return s->bodies().getMessageBody(event); };
    h.kindOf = [s](const matrix::Event& event) { return s->bodies().getMessageType(event); };
    h.cleanQuoteFallback = [](const QString& text) { return cleanQuoteFallback(text); };
    h.mxcToHttpUrl = [s](const QString& value) { return s->mxcToHttpUrl(value); };
    h.membershipNoticeKind = [](const matrix::Event& event, const nlohmann::json* inferred) {
        return membershipNoticeKind(event, inferred);
    };
    h.collectLatestEdits = [](const std::vector<matrix::Event>& events) {
        QHash<QString, std::pair<QString, QString>> edits;
        const LatestEdits collected = collectLatestEdits(events);
        for (auto it = collected.cbegin(); it != collected.cend(); ++it)
            edits.insert(it.key(), {it->editEventId, it->editedBody});
        return edits;
    };
    h.reachesRedactLevel = [s](const QString& roomId, const QString& userId) {
        const auto room = s->getRoomById(roomId);
        return room && room->userPowerLevel(userId) >= room->powerLevels().redactLevel();
    };
    h.healPreview = [s, this](const QString& roomId, const std::vector<matrix::Event>& events,
                        const std::vector<qint64>& timestamps) {
        healPreviewFromTimeline(*s, roomId, events, timestamps);
    };
    h.reportDecryptionFailure = [s](const matrix::Event& event, const QString& error) {
        s->bodies().reportDecryptionFailure(event, error);
    };
    h.keyManager = [s](const QString& roomId) -> std::shared_ptr<TimelineKeyManager> {
        matrix::Client* client = s->clientOrNull();
        if (!client || !s->getRoomById(roomId))
            return nullptr;
        matrix::e2ee::BackupManager* backup = s->matrix().cryptoService().keyBackup(client);
        if (!backup)
            return nullptr;
        return makeBackupKeyManager(*client, *backup);
    };
    h.hasActiveVerification = [s](matrix::Client* client) {
        if (s->matrix().cryptoService().hasActiveVerification(client))
            return true;
        const auto& repair = s->neighbours().repair;
        return repair && repair->hasActiveVerification(client);
    };
    if (const auto repair = service.neighbours().repair) {
        h.repairSessions = [repair](QString roomId) { return repair->repairMismatchedSessionConfigs(roomId); };
    }
    h.processTaskUpdate = [s](const QString& text, const QString& eventId, const QString& senderId,
                              const QDateTime& time) {
        s->tasks().processIncomingTaskUpdateEvent(text, eventId, senderId, time);
    };
    h.overlayTask = [s](MatrixTask task, const QString& roomId) {
        const RoomTasksAndReminders& tracked = s->tasks();
        // The recorded status, completer and completion time: by the task's id first, then by its event id.
        auto overlay = tracked.taskOverlay(task.id);
        if (!overlay)
            overlay = tracked.taskOverlay(task.eventId);
        if (overlay) {
            task.status = overlay->status;
            if (!overlay->completedBy.isEmpty())
                task.completedBy = overlay->completedBy;
            if (overlay->completedAt)
                task.completedAt = overlay->completedAt;
        }
        std::vector<TaskNote> notes = tracked.taskNotes(task.id);
        if (notes.empty())
            notes = tracked.taskNotes(task.eventId);
        for (const TaskNote& note : notes) {
            const bool known = std::any_of(task.notes.begin(), task.notes.end(),
                [&](const TaskNote& existing) { return existing.id == note.id; });
            if (!known)
                task.notes.push_back(note);
        }
        task.roomId = roomId;
        std::optional<QString> ownName;
        const QString viewer = s->viewerId();
        if (const auto room = s->getRoomById(roomId); room && !viewer.isEmpty())
            ownName = s->safeGetUserFromMemory(*room, viewer).displayName();
        std::optional<QString> ownId;
        if (!viewer.isEmpty())
            ownId = viewer;
        TaskReminderService::instance().scheduleReminder(ownName, ownId, roomId, task);
        return task;
    };
    h.calls = service.neighbours().calls;
    h.roomKnown = [s](const QString& roomId) { return s->getRoomById(roomId) != nullptr; };
    h.isLoggedIn = [s] { return s->isLoggedIn(); };
    h.subscribeRoomKeys = [s, this](const QString& roomId, std::function<void(const QString&)> onKey) {
        matrix::Client* client = s->clientOrNull();
        if (!client)
            return QMetaObject::Connection();
        return connect(client, &matrix::Client::roomKeysArrived, this,
            [roomId, onKey = std::move(onKey)](const QString& keyRoomId, const QString& sessionId) {
                if (keyRoomId == roomId)
                    onKey(sessionId);
            });
    };
    h.forgetDecryption = [s](const QString& eventId) { s->bodies().forgetDecryption(eventId); };
    h.forgetMissingSessionReport = [s](const QString& key) { s->bodies().forgetMissingSessionReport(key); };
    h.requestSessionKey = [s](QString roomId, QString sessionId, QString senderKey) {
        return s->matrix().cryptoService().requestRoomKey(s->clientOrNull(), std::move(roomId), std::move(sessionId),
            std::move(senderKey));
    };
    h.logMatrix = [](const QString& line) { AppLogService::matrix(line); };
    h.logInfo = [](const QString& tag, const QString& line) {
        AppLogService::info(line, tag);
    };
    init();

    RoomServiceHooks& hooks = service.hooks();
    hooks.onAccountReset.push_back([this] {
        reset();
        // Nothing decrypted of the previous account outlives its reset, not even in memory.
        LocalDecryptedMessageStore::instance().clearMemoryCache();
    });
    hooks.onClientLost.push_back([this] { reset(); });
    hooks.dropTimelineOpenings = [this] { dropOpenings(); };
    hooks.refreshOpenTimelines = [this](const std::optional<QSet<QString>>& roomIds) {
        checkAndRefreshOpenTimelinesFiltered(roomIds);
    };
    hooks.openTimeline = [this](const QString& roomId) -> const matrix::Timeline* { return openTimeline(roomId); };
    hooks.inferredPrevContents = [this](const QString& roomId, const std::vector<matrix::Event>& events) {
        return inferredPrevContents(roomId, events);
    };
    hooks.newestCachedMessage = [this](const QString& roomId) -> std::optional<CachedRoomMessage> {
        const auto it = cached_.constFind(roomId);
        if (it == cached_.cend() || !*it)
            return std::nullopt;
        const TimelineMessage* chosen = nullptr;
        for (const TimelineMessage& message : **it) {
            if (!message.isSystemNotice && !message.body.trimmed().isEmpty()) {
                chosen = &message;
                break;
            }
        }
        if (!chosen) {
            for (const TimelineMessage& message : **it) {
                if (!message.body.trimmed().isEmpty()) {
                    chosen = &message;
                    break;
                }
            }
        }
        if (!chosen)
            return std::nullopt;
        return CachedRoomMessage{chosen->body, chosen->timestamp, chosen->senderId, chosen->senderName, chosen->isMe};
    };
    hooks.inferredPrevContent = [this](const QString& roomId, const QString& eventId) {
        return inferredPrevContent(roomId, eventId);
    };
}

void RoomTimelines::healPreviewFromTimeline(MatrixRoomServiceImpl& service, const QString& roomId,
    const std::vector<matrix::Event>& events, const std::vector<qint64>& timestamps)
{
    const auto room = service.getRoomById(roomId);
    if (!room)
        return;
    const std::optional<matrix::Event> last = room->lastEvent();
    const matrix::Event* reference = last ? &*last : nullptr;
    const matrix::Event* candidate = nullptr;
    qint64 candidateTs = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const matrix::Event& event = events[i];
        // Only a newer event can take the candidate's place: the rules are not asked of the others (the
        // events come newest first, so after the first candidate nearly every event is passed over here).
        if (candidate && timestamps[i] <= candidateTs)
            continue;
        // Only membership events have an inferred previous content.
        std::optional<nlohmann::json> inferred;
        if (hasType(event, "m.room.member"))
            inferred = inferredPrevContent(roomId, event.id());
        if (!roomlist::isPreviewCandidate(room.get(), event, reference, inferred ? &*inferred : nullptr))
            continue;
        if (!candidate || timestamps[i] > candidateTs) {
            candidate = &event;
            candidateTs = timestamps[i];
        }
    }
    if (!candidate)
        return;
    bool replace = !last || last->type() == QLatin1String(matrix::Event::kRefreshingLastEventType);
    if (!replace) {
        const auto inferredLast = inferredPrevContent(roomId, last->id());
        replace = !roomlist::isPreviewEvent(room.get(), *last, inferredLast ? &*inferredLast : nullptr)
            || candidate->originServerTs() > last->originServerTs();
    }
    if (!replace)
        return;
    room->setLastEvent(*candidate);
    service.dropRoomRecord(roomId);
    service.emitRoomList();
}

} // namespace zv
