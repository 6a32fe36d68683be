#include "core/matrix/rooms/matrix_room_service_impl.h"

#include "core/matrix/rooms/room_list_state.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/crypto/restore/key_restore_hooks.h"
// Media sends and attachment bytes.
#include "core/matrix/rooms/room_media_sends.h"
// Room actions and room creation.
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_personal_actions.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "core/matrix/rooms/room_polls_and_tasks.h"
// Thread pages and thread sends.
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/rooms/social_event_notifications.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/matrix/session/matrix_service.h"
#include "core/notifications/notification_context_writer.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"

// The components are built on their own; until one exists the service runs without it (its hooks stay
// empty). The stand-in definitions only let the owning pointers compile and are never instantiated.
#if __has_include("core/matrix/rooms/message_bodies.h")
#include "core/matrix/rooms/message_bodies.h"
#define ZV_ROOMS_HAVE_BODIES 1
#else
namespace zv { class MessageBodies {}; }
#endif
#if __has_include("core/matrix/rooms/room_timelines.h")
#include "core/matrix/rooms/room_timelines.h"
#define ZV_ROOMS_HAVE_TIMELINES 1
#else
namespace zv { class RoomTimelines {}; }
#endif
#if __has_include("core/matrix/rooms/incoming_message_notifications.h")
#include "core/matrix/rooms/incoming_message_notifications.h"
#define ZV_ROOMS_HAVE_NOTIFICATIONS 1
#else
namespace zv { class IncomingMessageNotifications {}; }
#endif
#if __has_include("core/matrix/rooms/receipt_timestamp_persistence.h")
#include "core/matrix/rooms/receipt_timestamp_persistence.h"
#define ZV_ROOMS_HAVE_RECEIPTS 1
#else
namespace zv { class ReceiptTimestampPersistence {}; }
#endif
#if __has_include("core/matrix/rooms/room_tasks_and_reminders.h")
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#define ZV_ROOMS_HAVE_TASKS 1
#else
namespace zv { class RoomTasksAndReminders {}; }
#endif

#include "core/matrix/rooms/timeline_message.h"
#include "core/storage/encrypted_draft_store.h"

#include <QDebug>

#include <stdexcept>
#include <QPointer>

// -- text sends, message actions, forwarding; read-marker gate and event retry --
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/sync/message_event_retry.h"
#include "core/matrix/sync/read_marker_debouncer.h"
#include "platform/matrix/timeline/event_sender.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/media/cache/local_media_cache_service.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr std::chrono::milliseconds kEmissionDelay{350};
constexpr std::chrono::milliseconds kRoomStateFlushDelay{250};

bool accountDataHolds(const nlohmann::json& update, const char* type)
{
    const auto data = update.find("account_data");
    if (data == update.end() || !data->is_object())
        return false;
    const auto events = data->find("events");
    if (events == data->end() || !events->is_array())
        return false;
    for (const auto& event : *events) {
        if (event.is_object() && event.value("type", std::string{}) == type)
            return true;
    }
    return false;
}

// The rooms of an update that received an m.room.member state event (in their state or timeline sections).
QSet<QString> roomsWithMemberEvents(const nlohmann::json& update)
{
    QSet<QString> rooms;
    const auto sections = update.find("rooms");
    if (sections == update.end() || !sections->is_object())
        return rooms;
    for (const char* section : {"join", "leave"}) {
        const auto entries = sections->find(section);
        if (entries == sections->end() || !entries->is_object())
            continue;
        for (const auto& [roomId, room] : entries->items()) {
            if (!room.is_object())
                continue;
            for (const char* part : {"state", "timeline", "state_after"}) {
                const auto block = room.find(part);
                if (block == room.end() || !block->is_object())
                    continue;
                const auto events = block->find("events");
                if (events == block->end() || !events->is_array())
                    continue;
                for (const auto& event : *events) {
                    if (event.is_object() && event.contains("state_key")
                        && event.value("type", std::string{}) == "m.room.member") {
                        rooms.insert(QString::fromStdString(roomId));
                        break;
                    }
                }
            }
        }
    }
    return rooms;
}

} // namespace

MatrixRoomServiceImpl::MatrixRoomServiceImpl(MatrixService& matrix, RoomServiceNeighbours neighbours, QObject* parent)
    : MatrixRoomService(parent)
    , matrix_(matrix)
    , neighbours_(std::move(neighbours))
    , list_(std::make_unique<RoomListState>())
{
    list_->clock = std::make_shared<SystemRoomServiceClock>();
    list_->heals = std::make_unique<LastEventHealQueue>([this] { return clock().now(); },
        [this](QString roomId) { return healRoomLastEvent(std::move(roomId)); });
#ifdef ZV_ROOMS_HAVE_BODIES
    bodies_ = std::make_unique<MessageBodies>(*this);
#endif
#ifdef ZV_ROOMS_HAVE_TIMELINES
    timelines_ = std::make_unique<RoomTimelines>(*this);
#endif
#ifdef ZV_ROOMS_HAVE_NOTIFICATIONS
    notifications_ = std::make_unique<IncomingMessageNotifications>(*this);
#endif
#ifdef ZV_ROOMS_HAVE_RECEIPTS
    receipts_ = std::make_unique<ReceiptTimestampPersistence>(*this);
#endif
#ifdef ZV_ROOMS_HAVE_TASKS
    tasks_ = std::make_unique<RoomTasksAndReminders>(*this);
#endif
    // Media sends and attachment bytes.
    media_ = std::make_unique<RoomMediaSends>(*this);
    // -- text sends, message actions, forwarding; read-marker gate and event retry --
    sends_ = std::make_unique<RoomSends>(*this);
    sends_->setMediaForwarding(RoomSends::MediaForwarding{
        [this](const QString& eventId) { return LocalMediaCacheService::instance().getMemoryMedia(eventId, viewerId()); },
        [this](QString roomId, TimelineMessage message) {
            return media().getMediaBytes(std::move(roomId), std::move(message));
        },
        [this](QByteArray bytes, QString caption, QString fileName, QString mimeType, QString roomId,
            std::optional<int> width, std::optional<int> height) {
            return media().sendImage(std::move(bytes), std::optional<QString>(std::move(caption)), std::move(fileName),
                std::move(mimeType), std::move(roomId), width, height);
        },
        [this](QByteArray bytes, QString fileName, QString mimeType, QString roomId, std::optional<int> width,
            std::optional<int> height) {
            return media().sendVideo(std::move(bytes), std::move(fileName), std::move(mimeType), std::move(roomId),
                std::nullopt, width, height);
        },
        [this](QByteArray bytes, QString fileName, QString mimeType, QString roomId) {
            return media().sendAudio(std::move(bytes), std::move(fileName), std::move(mimeType), std::move(roomId));
        },
        [this](QByteArray bytes, QString fileName, QString mimeType, QString roomId) {
            return media().sendFile(std::move(bytes), std::move(fileName), std::move(mimeType), std::move(roomId));
        },
    });
    readMarkerDebouncer_ = std::make_unique<ReadMarkerDebouncer>([this] { return clock().now(); });
    messageEventRetry_ = std::make_unique<MessageEventRetry>(MessageEventRetry::Library{
        [this](QString roomId, QString transactionId) {
            return client().sender().resend(std::move(roomId), std::move(transactionId));
        },
        [this](const QString& transactionId) -> std::optional<matrix::Event::Status> {
            auto* current = clientOrNull();
            if (!current)
                return std::nullopt;
            return current->sender().status(transactionId);
        },
    });

    // Room actions and room creation.
    actions_ = std::make_unique<RoomListActions>(*this);
    creation_ = std::make_unique<RoomCreation>(*this);
    // Read markers, receipts and their display (after the receipt persistence it listens to).
    readState_ = std::make_unique<RoomReadState>(*this);
    // Starred and pinned messages; personal reminders and saved copies.
    stars_ = std::make_unique<RoomStarsAndPins>(*this);
    personal_ = std::make_unique<RoomPersonalActions>(*this);
    // Thread pages and thread sends: the caches go with the account, a room's thread messages with its timeline.
    threads_ = std::make_unique<RoomThreads>(*this);
    list_->hooks.onAccountReset.push_back([this] { threads_->reset(); });
#ifdef ZV_ROOMS_HAVE_TIMELINES
    connect(timelines_.get(), &RoomTimelines::timelineDisposed, this,
        [this](const QString& roomId) { threads_->dropRoom(roomId); });
#endif
    // Poll and task messages.
    polls_ = std::make_unique<RoomPollsAndTasks>(*this);
    // Posts, comments, reactions and profile likes of the social network that concern the user.
    social_ = std::make_unique<SocialEventNotifications>(*this);
    connect(&matrix_, &MatrixService::stateChanged, this, &MatrixRoomServiceImpl::onMatrixState);
    if (isLoggedIn())
        setupListeners();
    installKeyRestoreHooks();
}

// What the encryption engine pauses, loads and refreshes here around a key-backup restore.
void MatrixRoomServiceImpl::installKeyRestoreHooks()
{
    auto hooks = std::make_shared<KeyRestoreHooks>();
    const QPointer<MatrixRoomServiceImpl> self(this);
    hooks->beginAutomaticKeyRestore = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->beginAutomaticKeyRestore();
    };
    hooks->finishAutomaticKeyRestore = [self] {
        if (self)
            self->finishAutomaticKeyRestore();
    };
    hooks->refreshAllTimelines = [self] {
        if (self)
            self->refreshAllTimelines();
    };
#ifdef ZV_ROOMS_HAVE_TIMELINES
    hooks->refreshTimeline = [self](const QString& roomId) {
        if (self)
            self->timelines_->refreshTimeline(roomId);
    };
    hooks->loadAutomaticRoomKeysFromBackup = [self](QString roomId,
                                                 std::function<QCoro::Task<void>()> load) -> QCoro::Task<void> {
        if (self)
            co_await self->timelines_->loadAutomaticRoomKeysFromBackup(std::move(roomId), std::move(load));
    };
#endif
    keyRestoreHooks_ = hooks;
    matrix_.cryptoService().setKeyRestoreHooks(std::move(hooks));
}

// Room actions and room creation: the personal room of the room service's interface.
QCoro::Task<QString> MatrixRoomServiceImpl::getOrCreateSelfChatRoom()
{
    auto lookup = creation_->getOrCreateSelfChatRoom();
    QString roomId = co_await std::move(lookup);
    co_return roomId;
}

QCoro::Task<QString> MatrixRoomServiceImpl::createGroup(std::optional<QByteArray> avatarBytes,
    std::optional<QString> avatarFileName, bool enableEncryption, QStringList invites, bool isPublic,
    std::optional<QString> name, std::optional<QString> topic)
{
    auto creating = creation_->createGroup(std::move(avatarBytes), std::move(avatarFileName), enableEncryption,
        std::move(invites), isPublic, std::move(name), std::move(topic));
    QString roomId = co_await std::move(creating);
    co_return roomId;
}

QCoro::Task<QString> MatrixRoomServiceImpl::forwardMessage(QString sourceRoomId, QString targetRoomId,
    TimelineMessage message)
{
    auto forwarding = sends_->forwardMessage(std::move(sourceRoomId), std::move(targetRoomId), std::move(message));
    QString eventId = co_await std::move(forwarding);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> MatrixRoomServiceImpl::updateTaskStatus(TaskStatus status, QString roomId,
    QString taskEventId, QString taskId)
{
    auto updating = polls_->updateTaskStatus(status, std::move(roomId), std::move(taskEventId), std::move(taskId));
    std::optional<QString> eventId = co_await std::move(updating);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> MatrixRoomServiceImpl::addTaskNote(QString text, QString roomId,
    QString taskEventId, QString taskId)
{
    auto adding = polls_->addTaskNote(std::move(text), std::move(roomId), std::move(taskEventId), std::move(taskId));
    std::optional<QString> eventId = co_await std::move(adding);
    co_return eventId;
}

QCoro::Task<std::optional<QString>> MatrixRoomServiceImpl::pingTaskAssignee(QString roomId, MatrixTask task)
{
    auto pinging = polls_->pingTaskAssignee(std::move(roomId), std::move(task));
    std::optional<QString> eventId = co_await std::move(pinging);
    co_return eventId;
}

std::vector<MatrixTask> MatrixRoomServiceImpl::getAllTasksAcrossRooms()
{
    return tasks_->getAllTasksAcrossRooms();
}

std::optional<LocatedMessage> MatrixRoomServiceImpl::findLocalMessage(const QString& eventId) const
{
    matrix::Client* client = clientOrNull();
    if (!client || eventId.trimmed().isEmpty())
        return std::nullopt;
    // A deleted message has nothing left to pass on.
    const auto usable = [](const TimelineMessage& message) { return !message.isRedacted && !message.isCallEntry(); };
    // The lists already built (open and recently shown rooms), then what the store keeps of every room.
    for (const QString& roomId : timelines_->cachedRoomIds()) {
        if (auto message = timelines_->getMessageById(roomId, eventId))
            return usable(*message) ? std::optional<LocatedMessage>(LocatedMessage{roomId, *message}) : std::nullopt;
    }
    const std::shared_ptr<matrix::RoomContext>& context = client->rooms().context();
    for (const auto& room : client->rooms().rooms()) {
        const QString roomId = room->id();
        const auto stored = client->store().events().event(roomId, eventId);
        if (!stored)
            continue;
        const matrix::Event event = context ? context->readable(*stored) : matrix::Event::fromStored(*stored);
        if (!timelines_->isDisplayableEvent(event))
            return std::nullopt;
        TimelineMessage message = timelines_->eventToMessage(event, roomId);
        if (!usable(message))
            return std::nullopt;
        return LocatedMessage{roomId, std::move(message)};
    }
    return std::nullopt;
}

MatrixRoomServiceImpl::~MatrixRoomServiceImpl()
{
    if (matrix_.cryptoService().keyRestoreHooks() == keyRestoreHooks_)
        matrix_.cryptoService().setKeyRestoreHooks(nullptr);
    cancelSubscriptions();
    // The components may still reach the service (and its hooks) while they go.
    personal_.reset();
    stars_.reset();
    polls_.reset();
    social_.reset();
    sends_.reset();
    threads_.reset();
    creation_.reset();
    actions_.reset();
    readState_.reset();
    media_.reset();
    tasks_.reset();
    receipts_.reset();
    notifications_.reset();
    timelines_.reset();
    bodies_.reset();
}

// -- session --

bool MatrixRoomServiceImpl::isLoggedIn() const
{
    if (list_->clientSource) {
        const auto* client = list_->clientSource();
        return client && client->isLogged();
    }
    return matrix_.isLoggedIn();
}

matrix::Client& MatrixRoomServiceImpl::client() const
{
    if (list_->clientSource) {
        if (auto* client = list_->clientSource())
            return *client;
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    }
    return matrix_.client();
}

matrix::Client* MatrixRoomServiceImpl::clientOrNull() const
{
    if (!isLoggedIn())
        return nullptr;
    return list_->clientSource ? list_->clientSource() : matrix_.currentClient();
}

void MatrixRoomServiceImpl::setClientSource(std::function<matrix::Client*()> source)
{
    cancelSubscriptions();
    list_->listenersReady = false;
    list_->clientSource = std::move(source);
}

QString MatrixRoomServiceImpl::viewerId() const
{
    const auto* client = clientOrNull();
    return client ? client->userId() : QString();
}

std::shared_ptr<matrix::Room> MatrixRoomServiceImpl::getRoomById(const QString& roomId) const
{
    try {
        auto* client = clientOrNull();
        if (!client || roomId.isEmpty())
            return nullptr;
        return client->room(roomId);
    } catch (...) {
        return nullptr;
    }
}

QStringList MatrixRoomServiceImpl::pinnedEventIds(const QString& roomId) const
{
    return stars_->getPinnedEventIds(roomId);
}

std::vector<StarredMessage> MatrixRoomServiceImpl::starredMessages() const
{
    return list_->hooks.starredMessages ? list_->hooks.starredMessages() : std::vector<StarredMessage>();
}

std::vector<StarredMessage> MatrixRoomServiceImpl::getStarredMessagesInRoom(const QString& roomId) const
{
    std::vector<StarredMessage> inRoom;
    for (auto& message : starredMessages()) {
        if (message.roomId == roomId)
            inRoom.push_back(std::move(message));
    }
    return inRoom;
}

// -- components --

RoomServiceHooks& MatrixRoomServiceImpl::hooks() const
{
    return list_->hooks;
}

RoomServiceClock& MatrixRoomServiceImpl::clock() const
{
    return *list_->clock;
}

void MatrixRoomServiceImpl::setClock(std::shared_ptr<RoomServiceClock> clock)
{
    list_->emissionTimer.reset();
    list_->roomStateFlushTimer.reset();
    list_->clock = clock ? std::move(clock) : std::make_shared<SystemRoomServiceClock>();
}

void MatrixRoomServiceImpl::registerAccountCleanup(std::function<void()> cleanup)
{
    if (cleanup)
        list_->accountCleanups.push_back(std::move(cleanup));
}

quint64 MatrixRoomServiceImpl::emissionCount() const
{
    return list_->emissions;
}

// -- account reset --

void MatrixRoomServiceImpl::resetForNewAccount(bool rebindListeners)
{
    ++generation_;
    // -- text sends: waiting sends end with SEND_TIMEOUT, the rooms accept sends again; read-marker gate --
    sends_->reset();
    readMarkerDebouncer_->reset();
    if (list_->hooks.dropTimelineOpenings)
        list_->hooks.dropTimelineOpenings();
    qDebug().noquote() << u"🔄 [MatrixRoomService] Resetting room service for new account session"_s;
    auto cleanups = std::exchange(list_->accountCleanups, {});
    for (auto& cleanup : cleanups) {
        try {
            cleanup();
        } catch (...) {
            qWarning("room service: an account clean-up failed");
        }
    }
    cancelSubscriptions();
    cancelPendingRoomStateUpdates();
    // The social side's overlay, write chains and caches belong to the previous account.
    if (neighbours_.social)
        neighbours_.social->resetForNewAccount();
    list_->listenersReady = false;
    for (auto& reset : list_->hooks.onAccountReset) {
        try {
            reset();
        } catch (...) {
            qWarning("room service: a component reset failed");
        }
    }
#ifdef ZV_ROOMS_HAVE_BODIES
    bodies_->reset();
#endif
    memberLoads_.clear();
    // The pending room-list emission stays: it fires and builds the new account's list.
    list_->clearAccountCaches();
    if (rebindListeners && isLoggedIn())
        setupListeners();
    else
        emitRoomList(false);
}

// -- listeners --

void MatrixRoomServiceImpl::onMatrixState(MatrixServiceState state)
{
    switch (state) {
    case MatrixServiceState::initializing:
    case MatrixServiceState::uninitialized:
        cancelSubscriptions();
        cancelPendingRoomStateUpdates();
        list_->listenersReady = false;
        for (auto& lost : list_->hooks.onClientLost)
            lost();
        break;
    case MatrixServiceState::loggedIn:
    case MatrixServiceState::syncing:
        setupListeners();
        break;
    default:
        break;
    }
}

void MatrixRoomServiceImpl::cancelSubscriptions()
{
    QObject::disconnect(list_->syncConnection);
    QObject::disconnect(list_->roomStateConnection);
    QObject::disconnect(list_->accountDataConnection);
    list_->syncConnection = {};
    list_->roomStateConnection = {};
    list_->accountDataConnection = {};
}

void MatrixRoomServiceImpl::setupListenersIfNeeded()
{
    if (list_->listenersReady)
        return;
    if (!isLoggedIn())
        return;
    list_->listenersReady = true;
    setupListeners();
}

void MatrixRoomServiceImpl::setupListeners()
{
    cancelSubscriptions();
    cancelPendingRoomStateUpdates();
    auto* client = clientOrNull();
    if (!client)
        return;
    // Bound to this client: a later list request need not bind again. State that arrived while nothing
    // listened may have changed any room: the records are built again.
    list_->listenersReady = true;
    list_->dropRecords();
    list_->spaces.clear();
    list_->ownPowerLevels.clear();
    list_->groupSigns.clear();
    list_->socialFeed.clear();
    if (list_->hooks.prepareReceipts)
        list_->hooks.prepareReceipts();
    list_->roomStateConnection = connect(client, &matrix::Client::roomStateEvent, this,
        [this](const QString& roomId, const matrix::Event& event) { handleRoomStateEvent(roomId, event); });
    list_->syncConnection = connect(client, &matrix::Client::syncUpdate, this,
        [this](const nlohmann::json& update) { handleSyncUpdate(update); });
    // A record reused from the cache is not checked against the room's account data (tags, marked unread):
    // a change of it drops the record here.
    list_->accountDataConnection = connect(client, &matrix::Client::accountDataChanged, this,
        [this](const QString& roomId, const QString&, const nlohmann::json&) {
            if (!roomId.isEmpty())
                list_->dropRecord(roomId);
        });
    emitRoomList(false);
    if (list_->hooks.scheduleTaskReminders)
        list_->hooks.scheduleTaskReminders();
    for (auto& bound : list_->hooks.onListenersBound)
        bound();
}

std::optional<QSet<QString>> MatrixRoomServiceImpl::extractAffectedRoomIds(const nlohmann::json& update)
{
    const auto rooms = update.find("rooms");
    if (rooms == update.end() || !rooms->is_object())
        return std::nullopt;
    QSet<QString> ids;
    for (const char* section : {"join", "invite", "leave", "knock"}) {
        const auto entries = rooms->find(section);
        if (entries == rooms->end() || !entries->is_object())
            continue;
        for (const auto& [roomId, value] : entries->items()) {
            Q_UNUSED(value);
            ids.insert(QString::fromStdString(roomId));
        }
    }
    if (ids.isEmpty())
        return std::nullopt;
    return ids;
}

void MatrixRoomServiceImpl::handleSyncUpdate(const nlohmann::json& update)
{
    const bool directChanged = accountDataHolds(update, "m.direct");
    if (directChanged) {
        list_->directPeers.clear();
        list_->dropRecords();
    }
    if (accountDataHolds(update, "m.push_rules")) {
        // A mute set on another device applies with this sync.
        list_->pushRules.clear();
        list_->dropRecords();
    }
    if (list_->hooks.recordIncomingReceipts)
        list_->hooks.recordIncomingReceipts(update);
    syncRoomLastEventsFromSyncUpdate(update);
    markMemberSnapshotsStale(update);
    const auto affected = extractAffectedRoomIds(update);
    if (!affected) {
        if (list_->hooks.refreshOpenTimelines)
            list_->hooks.refreshOpenTimelines(std::nullopt);
        if (directChanged)
            emitRoomList(false);
    } else {
        for (const QString& roomId : *affected) {
            list_->dropRecord(roomId);
            list_->directPeers.remove(roomId);
        }
        if (list_->hooks.refreshOpenTimelines)
            list_->hooks.refreshOpenTimelines(affected);
        emitRoomList(false);
    }
    if (list_->hooks.decideNotifications)
        list_->hooks.decideNotifications(update);
    // The sliding-sync shadow probe measures nothing on this platform.
    if (accountDataHolds(update, "im.vanu.starred_messages") && list_->hooks.refreshStarredMessages)
        list_->hooks.refreshStarredMessages();
    if (accountDataHolds(update, "im.vanu.personal_reminders") && list_->hooks.refreshPersonalReminders)
        list_->hooks.refreshPersonalReminders();
    if (list_->hooks.scheduleTaskReminders)
        list_->hooks.scheduleTaskReminders();
    for (auto& bound : list_->hooks.onListenersBound)
        bound();
}

void MatrixRoomServiceImpl::markMemberSnapshotsStale(const nlohmann::json& update)
{
    const QSet<QString> rooms = roomsWithMemberEvents(update);
    if (rooms.isEmpty())
        return;
    RoomMembersSnapshotStore* snapshots = matrix_.roomMembersSnapshots();
    if (!snapshots)
        return;
    for (const QString& roomId : rooms) {
        // The members our own request is loading arrive as state too; they are what that load stores.
        if (!memberLoads_.contains(roomId))
            snapshots->scheduleMarkStale(roomId);
    }
}

void MatrixRoomServiceImpl::handleRoomStateEvent(const QString& roomId, const matrix::Event& event)
{
    list_->dropRecord(roomId);
    list_->directPeers.remove(roomId);
    list_->socialFeed.remove(roomId);
    list_->spaces.remove(roomId);
    list_->ownPowerLevels.remove(roomId);
    list_->groupSigns.remove(roomId);
    list_->roomsAwaitingStateFlush.insert(roomId);
    if (event.type() == u"m.room.pinned_events"_s)
        list_->pinnedRoomsAwaitingStateFlush.insert(roomId);
    if (!list_->roomStateFlushTimer || !list_->roomStateFlushTimer->isActive())
        list_->roomStateFlushTimer = list_->clock->startTimer(kRoomStateFlushDelay, [this] { flushRoomState(); });
}

void MatrixRoomServiceImpl::flushRoomState()
{
    if (list_->roomsAwaitingStateFlush.isEmpty() && list_->pinnedRoomsAwaitingStateFlush.isEmpty())
        return;
    const auto rooms = std::exchange(list_->roomsAwaitingStateFlush, {});
    const auto pinnedRooms = std::exchange(list_->pinnedRoomsAwaitingStateFlush, {});
    emitRoomList(false);
    if (list_->hooks.refreshOpenTimelines)
        list_->hooks.refreshOpenTimelines(rooms);
    // The pins written here give way to the synced state before the rooms' ids go out.
    if (list_->hooks.pinnedEventsChanged && !pinnedRooms.isEmpty())
        list_->hooks.pinnedEventsChanged(pinnedRooms);
    for (const QString& roomId : pinnedRooms)
        emit pinnedEventIdsChanged(roomId, pinnedEventIds(roomId));
}

void MatrixRoomServiceImpl::cancelPendingRoomStateUpdates()
{
    list_->roomStateFlushTimer.reset();
    list_->roomsAwaitingStateFlush.clear();
    list_->pinnedRoomsAwaitingStateFlush.clear();
}

// -- emission --

void MatrixRoomServiceImpl::emitRoomList(bool immediate)
{
    if (immediate) {
        if (list_->emissionTimer)
            list_->emissionTimer->cancel();
        publishRoomList();
        return;
    }
    if (list_->emissionTimer && list_->emissionTimer->isActive())
        return;
    list_->emissionTimer = list_->clock->startTimer(kEmissionDelay, [this] { publishRoomList(); });
}

void MatrixRoomServiceImpl::publishRoomList()
{
    const RoomInfoList rooms = roomList();
    ++list_->emissions;
    emit roomListEmitted(rooms);
    if (neighbours_.notificationContext)
        neighbours_.notificationContext->scheduleWrite(rooms);
}

// -- active room, members and small queries --

void MatrixRoomServiceImpl::setActiveRoomId(const QString& roomId)
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    timelines_->setActiveRoomId(roomId);
#else
    Q_UNUSED(roomId);
#endif
}

void MatrixRoomServiceImpl::clearActiveRoomId(const QString& roomId)
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    timelines_->clearActiveRoomId(roomId);
#else
    Q_UNUSED(roomId);
#endif
}

std::optional<QString> MatrixRoomServiceImpl::activeRoomId() const
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    return timelines_->activeRoomId();
#else
    return std::nullopt;
#endif
}

bool MatrixRoomServiceImpl::canRequestHistory(const QString& roomId) const
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    return timelines_->canRequestHistory(roomId);
#else
    Q_UNUSED(roomId);
    return false;
#endif
}

bool MatrixRoomServiceImpl::canReplyTo(const TimelineMessage& message)
{
    return isServerReplyId(message.eventId)
        && (message.status == MessageStatus::sent || message.status == MessageStatus::synced);
}

std::optional<QString> MatrixRoomServiceImpl::senderAccountStatusLabel(const matrix::Room* room,
    const QString& userId) const
{
    if (userId.trimmed().isEmpty())
        return std::nullopt;
    return resolveSenderIdentityIn(room, userId).statusLabel;
}

QCoro::Task<std::vector<matrix::Member>> MatrixRoomServiceImpl::getRoomMembers(QString roomId)
{
    if (!getRoomById(roomId))
        co_return std::vector<matrix::Member>();
    if (memberLoads_.contains(roomId)) {
        platform::async::SharedTask<std::vector<matrix::Member>> shared = memberLoads_.value(roomId).result;
        std::vector<matrix::Member> members = co_await shared;
        co_return members;
    }
    const quint64 id = nextMemberLoad_++;
    platform::async::SharedTask<std::vector<matrix::Member>> load(loadRoomMembers(roomId, id));
    if (!load.isFinished())
        memberLoads_.insert(roomId, MemberLoad{id, load});
    std::vector<matrix::Member> members = co_await load;
    co_return members;
}

QCoro::Task<std::vector<matrix::Member>> MatrixRoomServiceImpl::loadRoomMembers(QString roomId, quint64 id)
{
    QPointer<MatrixRoomServiceImpl> self = this;
    std::exception_ptr failure;
    std::vector<matrix::Member> members;
    try {
        matrix::Client& current = client();
        members = co_await current.requestParticipants(roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        const auto load = memberLoads_.constFind(roomId);
        if (load != memberLoads_.cend() && load->id == id)
            memberLoads_.remove(roomId);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return members;
}

// -- around key-backup restores --

QCoro::Task<void> MatrixRoomServiceImpl::beginAutomaticKeyRestore()
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    co_await timelines_->beginAutomaticKeyRestore();
#else
    co_return;
#endif
}

void MatrixRoomServiceImpl::finishAutomaticKeyRestore()
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    timelines_->finishAutomaticKeyRestore();
#endif
}

QCoro::Task<void> MatrixRoomServiceImpl::reloadActiveTimelinesAfterKeyRestore()
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    co_await timelines_->reloadActiveTimelinesAfterKeyRestore();
#else
    co_return;
#endif
}

void MatrixRoomServiceImpl::refreshAllTimelines()
{
#ifdef ZV_ROOMS_HAVE_TIMELINES
    timelines_->refreshAllTimelines();
#endif
}

} // namespace zv
