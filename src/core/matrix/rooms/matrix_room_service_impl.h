#pragma once

#include "core/matrix/room_service.h"
#include "core/matrix/rooms/room_info.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/rooms/room_service_neighbours.h"
#include "core/matrix/accounts/matrix_service_state.h"

#include "platform/async/shared_task.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
class Event;
}

namespace zv {

struct KeyRestoreHooks;
class MatrixService;
class MessageBodies;
class RoomTimelines;
class IncomingMessageNotifications;
class ReceiptTimestampPersistence;
class RoomTasksAndReminders;
class RoomMediaSends;
// Room actions and room creation.
class RoomListActions;
class RoomCreation;
// Read markers, receipts and their display.
class RoomReadState;
// Starred and pinned messages; personal reminders and saved copies.
class RoomStarsAndPins;
class RoomPersonalActions;
// Thread pages and thread sends.
class RoomThreads;
// Poll and task messages.
class RoomPollsAndTasks;
// Notifications of the social network's events.
class SocialEventNotifications;
struct TimelineMessage;
// -- text sends, message actions, forwarding; read-marker gate and event retry --
class RoomSends;
class ReadMarkerDebouncer;
class MessageEventRetry;

// Who sent a message, as a room shows it: the display name and avatar of the member, with the label and flag
// of a sender who left, was banned or whose account is locked.
struct SenderIdentity
{
    QString displayName;
    std::optional<QString> avatarUrl;
    // "Đã rời phòng", "Đã bị chặn", "Đã khóa"; none for an active member.
    std::optional<QString> statusLabel;
    bool isInactive = false;
};

// The room and message service of the signed-in account: the room list with its records and previews, the
// open rooms' timelines, the recovery of undecryptable messages, incoming-message notifications, read evidence
// kept across restarts, and the tasks, reminders and stars carried in rooms and account data.
//
// It follows the Matrix service's current client: it listens to the client's sync and room-state feeds while
// an account is signed in, and resetForNewAccount() drops everything of the previous account. Every
// asynchronous step re-checks generation() after each wait and drops its result when the account changed.
//
// The work is split into components that share this object: MessageBodies (body, kind and decrypted-body
// caches), RoomTimelines (open timelines, message lists, reactions, votes, calls and key recovery),
// IncomingMessageNotifications, ReceiptTimestampPersistence, RoomTasksAndReminders, RoomStarsAndPins and
// RoomPersonalActions, among others. Main thread only.
class MatrixRoomServiceImpl final : public MatrixRoomService
{
    Q_OBJECT

public:
    explicit MatrixRoomServiceImpl(MatrixService& matrix, RoomServiceNeighbours neighbours = {},
        QObject* parent = nullptr);
    ~MatrixRoomServiceImpl() override;

    // -- MatrixRoomService --
    std::vector<RoomInfo> getRooms() const override { return getRooms(RoomListFilter::all); }
    // The list in the service's order, kept from the last one where only some rows changed.
    RoomInfoList roomList() const override;
    // The service's own lists are re-sorted by the sort keys their records were built with.
    RoomInfoList sortRoomList(const RoomInfoList& rooms, const ChatRoomSortOptions& options) const override;
    std::optional<RoomInfo> getRoomInfoById(const QString& roomId) const override;
    std::shared_ptr<matrix::Room> getRoomById(const QString& roomId) const override;
    void ensureRoomListListening() override { setupListenersIfNeeded(); }
    std::vector<RoomInfo> sortRooms(std::vector<RoomInfo> rooms, const ChatRoomSortOptions& options) const override;
    std::vector<StarredMessage> starredMessages() const override;
    std::vector<StarredMessage> getStarredMessagesInRoom(const QString& roomId) const override;
    QStringList pinnedEventIds(const QString& roomId) const override;
    void resetForNewAccount(bool rebindListeners = true) override;
    QCoro::Task<QString> getOrCreateSelfChatRoom() override;
    QCoro::Task<QString> createGroup(std::optional<QByteArray> avatarBytes, std::optional<QString> avatarFileName,
        bool enableEncryption, QStringList invites, bool isPublic, std::optional<QString> name,
        std::optional<QString> topic) override;
    QCoro::Task<QString> forwardMessage(QString sourceRoomId, QString targetRoomId, TimelineMessage message) override;
    std::optional<LocatedMessage> findLocalMessage(const QString& eventId) const override;
    QCoro::Task<std::optional<QString>> updateTaskStatus(TaskStatus status, QString roomId, QString taskEventId,
        QString taskId) override;
    QCoro::Task<std::optional<QString>> addTaskNote(QString text, QString roomId, QString taskEventId,
        QString taskId) override;
    QCoro::Task<std::optional<QString>> pingTaskAssignee(QString roomId, MatrixTask task) override;
    std::vector<MatrixTask> getAllTasksAcrossRooms() override;
    RoomTimelines* roomTimelines() const override { return timelines_.get(); }

    // -- session --
    MatrixService& matrix() const { return matrix_; }
    const RoomServiceNeighbours& neighbours() const { return neighbours_; }
    // Grows with every account reset; work started under another value drops its result.
    quint64 generation() const { return generation_; }
    bool isLoggedIn() const;
    // The current client; throws MatrixServiceError "Matrix client not initialized" when there is none.
    matrix::Client& client() const;
    // The current client; null when not signed in or there is none.
    matrix::Client* clientOrNull() const;
    // The signed-in user id; empty when none.
    QString viewerId() const;

    // -- room list: records, filters, push rules, favourites --
    std::vector<RoomInfo> getRooms(RoomListFilter filter) const;
    // Builds a record from the room, reading the service's caches.
    RoomInfo roomInfoFromRoom(const matrix::Room& room) const;
    // A user's power level in the room as the screens count it: a creator's unlimited power of newer room
    // versions is the highest level there is, not a number wrapped round to a negative one.
    static int userPowerLevel(const matrix::Room& room, const QString& userId);
    bool isRoomInfoCacheValid(const matrix::Room& room, const RoomInfo& record) const;
    // Forgets the room's record (and, with the peer, its direct-peer entry) so the next list rebuilds it.
    void dropRoomRecord(const QString& roomId, bool withDirectPeer = false);
    // Something the room's record is checked against changed outside the client's rooms (the room's cached
    // message list): the next list checks the record again.
    void noteRoomChanged(const QString& roomId);
    matrix::PushRuleState getRoomPushRuleState(const QString& roomId, const matrix::Room* room = nullptr) const;
    std::optional<double> resolveEffectiveFavouriteOrder(const matrix::Room& room) const;
    bool isSocialFeedRoom(const matrix::Room& room) const;
    bool computeIsSocialFeedRoom(const matrix::Room& room) const;
    ChatRoomSortOptions sortOptions() const override { return sortOptions_; }
    void setSortOptions(const ChatRoomSortOptions& options, bool emit = true) override;

    // -- direct chats, peers and senders --
    bool isDirectChatRoom(const matrix::Room& room) const;
    std::optional<QString> getOtherUserIdInRoom(const matrix::Room& room, const QString& viewerId) const;
    SenderIdentity resolveSenderIdentity(const matrix::Room& room, const QString& userId,
        const std::optional<QString>& fallbackName = std::nullopt,
        const std::optional<QString>& fallbackAvatar = std::nullopt) const;
    // The member from the room's member state, else a bare member of that id; never asks the server.
    matrix::Member safeGetUserFromMemory(const matrix::Room& room, const QString& userId) const;
    // A direct room whose other member left or was banned (false for other rooms and unknown ones).
    bool isDirectRoomPeerUnavailable(const QString& roomId) const;
    // Throws MessageSendException PEER_INACTIVE when isDirectRoomPeerUnavailable.
    void ensureDirectPeerIsActive(const QString& roomId) const;
    // Records a room this client created (its creation time orders and labels it until it has events).
    void rememberCreatedRoom(const QString& roomId, bool asGroup);

    // -- room-list emission and sync listeners --
    // Immediate: build and publish now. Otherwise one emission 350 ms after the first request of a burst.
    void emitRoomList(bool immediate = false);
    void notifyRoomListChanged() { emitRoomList(false); }
    void setupListenersIfNeeded();
    void setupListeners();

    // -- components --
    MessageBodies& bodies() const { return *bodies_; }
    RoomTimelines& timelines() const { return *timelines_; }
    IncomingMessageNotifications& notifications() const { return *notifications_; }
    ReceiptTimestampPersistence& receipts() const { return *receipts_; }
    RoomTasksAndReminders& tasks() const { return *tasks_; }
    // Media sends, the upload pipeline's room port and queue, and attachment bytes.
    RoomMediaSends& media() const { return *media_; }
    // -- text sends, message actions, forwarding; read-marker gate and event retry --
    // Text messages, replies, edits, reactions, deletions, retries and forwards (RoomSends).
    RoomSends& sends() const { return *sends_; }
    // The per-room read-marker gate (reset at every account reset) and the one-resend guard of failed events.
    ReadMarkerDebouncer& readMarkerDebouncer() const { return *readMarkerDebouncer_; }
    MessageEventRetry& messageEventRetry() const { return *messageEventRetry_; }
    // Room actions and room creation: notification levels, favourites, unread marks, leaving, the room-info
    // permission; chat rooms, groups, direct rooms, spaces and the personal saved-messages room.
    RoomListActions& actions() const { return *actions_; }
    RoomCreation& creation() const { return *creation_; }
    // Read markers and receipts sent, the readers of messages, the receipts of sync.
    RoomReadState& readState() const { return *readState_; }
    // Starred messages (account data) and pinned messages (room state).
    RoomStarsAndPins& stars() const { return *stars_; }
    // Reminders on messages and copies of messages in the personal room.
    RoomPersonalActions& personal() const { return *personal_; }
    // Thread lists, thread replies with their roots and the thread caches; replies and attachments sent into a
    // thread.
    RoomThreads& threads() const { return *threads_; }
    // Poll and task messages: polls, votes, closings, tasks, status changes, notes and pings.
    RoomPollsAndTasks& polls() const { return *polls_; }
    // Posts, comments, reactions and profile likes that concern the user, announced once each.
    SocialEventNotifications& socialNotifications() const { return *social_; }

    // -- for the components --
    // What the core calls in the components (see RoomServiceHooks); each component fills its hooks.
    RoomServiceHooks& hooks() const;
    // The time source and timers of the service and its components.
    RoomServiceClock& clock() const;
    // Replaces the clock (tests, benchmarks); call before any timer runs.
    void setClock(std::shared_ptr<RoomServiceClock> clock);
    // Runs the service over this client instead of the Matrix service's (tools that hold a client of their
    // own, such as benchmarks); an empty source goes back to the Matrix service's client.
    void setClientSource(std::function<matrix::Client*()> source);
    // Registers a clean-up the next account reset runs once.
    void registerAccountCleanup(std::function<void()> cleanup);
    // Whether a direct room's record takes the row of its peer from the record kept so far: joined over not
    // joined, then unread over read, then the strictly later effective time; a full tie keeps the kept row.
    static bool replacesDirectPeerRow(const RoomInfo& candidate, const RoomInfo& kept);
    // A text that, trimmed, starts with "@" and is longer than one character.
    static bool isUsablePeerUserId(const std::optional<QString>& userId);
    // The ids of the update's joined, invited, left and knocked rooms; none when it names no room.
    static std::optional<QSet<QString>> extractAffectedRoomIds(const nlohmann::json& update);
    // Takes the newest preview candidate of each joined room's timeline events as the room's last event.
    void syncRoomLastEventsFromSyncUpdate(const nlohmann::json& update);
    // The sync handler and the room-state handler the listeners call (public for the benchmark and tests).
    void handleSyncUpdate(const nlohmann::json& update);
    // Drops the member snapshots of the rooms whose members changed (in batches, by the snapshot store).
    void markMemberSnapshotsStale(const nlohmann::json& update);
    void handleRoomStateEvent(const QString& roomId, const matrix::Event& event);
    // Queues the room for healing of its last event (at most once per 180 s, unread rooms first).
    void scheduleHealMissingLastEvent(const matrix::Room& room);
    // How many emissions went out since construction (diagnostics and benchmarks).
    quint64 emissionCount() const;
    // The heal queue as it stands and the heals running.
    QStringList healQueue() const;
    int healsInFlight() const;
    // A room avatar candidate as a download address: an mxc URI that parses becomes the homeserver's v3
    // download address, any other mxc text none; a URI of another scheme stays as it is.
    std::optional<QString> roomAvatarDownloadUrl(const QString& candidate) const;
    // The redacted text, the decrypted-body cache entry, else the event's plain-text body (of an edit,
    // without its "* ").
    QString resolveCachedOrEventPlaintext(const matrix::Event& event) const;
    // A local favourite reordering until the server caught up (none forgets it); drops the room's record.
    void setFavouriteOrderOverride(const QString& roomId, std::optional<double> order);
    // Writes (or with none forgets) the room's cached push-rule state; drops the room's record.
    void setCachedPushRuleState(const QString& roomId, std::optional<matrix::PushRuleState> state);
    // resolveSenderIdentity without a room (then only the account-wide sources count).
    SenderIdentity resolveSenderIdentityIn(const matrix::Room* room, const QString& userId,
        const std::optional<QString>& fallbackName = std::nullopt,
        const std::optional<QString>& fallbackAvatar = std::nullopt) const;

    // -- active room, members and small queries --
    // The room on screen: its timeline is kept open and used last; clearing names the room, so that a late
    // close of one room leaves the next one active.
    void setActiveRoomId(const QString& roomId);
    void clearActiveRoomId(const QString& roomId);
    std::optional<QString> activeRoomId() const;
    // Every member of the room after one load shared by all callers during it (an empty list for a room the
    // client does not hold); a failure reaches each of them and the next call loads again.
    QCoro::Task<std::vector<matrix::Member>> getRoomMembers(QString roomId);
    bool isLoadingMembers(const QString& roomId) const { return memberLoads_.contains(roomId); }
    // "Đã khóa", "Đã bị chặn" or "Đã rời phòng" under a sender's name; none for an active member or a blank id.
    std::optional<QString> senderAccountStatusLabel(const matrix::Room* room, const QString& userId) const;
    // Whether the open timeline of the room can load older events.
    bool canRequestHistory(const QString& roomId) const;
    // A message the server stored and that is sent or synced.
    static bool canReplyTo(const TimelineMessage& message);

    // -- around key-backup restores (the encryption service calls these) --
    // Stops automatic key work before a restore replaces the stored room keys; waits at most 4 s for what runs.
    QCoro::Task<void> beginAutomaticKeyRestore();
    void finishAutomaticKeyRestore();
    // After a restore: the open rooms are reopened and decrypted again; other rooms once when next opened.
    QCoro::Task<void> reloadActiveTimelinesAfterKeyRestore() override;
    // After a passphrase restore: every open room rebuilt.
    void refreshAllTimelines();
    // Gives the encryption engine the hooks above while this service exists.
    void installKeyRestoreHooks();

    // -- for texts --
    // The download address of a message's or avatar's media on the signed-in homeserver (mxcToHttpUrl of
    // media_urls.h); throws MatrixServiceError "Matrix client not initialized" without a client.
    std::optional<QString> mxcToHttpUrl(const QString& value) const;

private:
    void onMatrixState(MatrixServiceState state);
    void cancelSubscriptions();
    void cancelPendingRoomStateUpdates();
    void flushRoomState();
    void publishRoomList();
    bool applyFilter(const matrix::Room& room, RoomListFilter filter) const;
    QCoro::Task<void> healRoomLastEvent(QString roomId);
    // The peer part of a direct room's record.
    struct DirectPeerFacts;
    DirectPeerFacts directPeerFacts(const matrix::Room& room, const QString& peerId) const;
    // The room preview of a record.
    struct RoomPreview;
    // A record of the record cache with what reusing it needs.
    struct CachedRecord;
    // The records of the rooms a list under `filter` shows, each from the cache while it may be reused, in no
    // particular order.
    std::vector<std::shared_ptr<CachedRecord>> listedRecords(RoomListFilter filter) const;
    // A walk over the account's joined and invited rooms, and one room of it.
    struct WalkedRoom;
    struct RoomWalk;
    // Walks every room anew.
    void walkRooms(const matrix::Client& client, RoomListFilter filter, RoomWalk& walk) const;
    // Brings the last walk of the whole list up to date by looking again at the rooms that changed since; false
    // when that cannot tell (the client, every room or the set of rooms changed): the rooms are walked anew.
    bool followChanges(const matrix::Client& client, RoomWalk& walk) const;
    // What the room is in a list under `filter`: its record when listed, with its peer when it is a direct room.
    void walkRoom(const matrix::Room& room, RoomListFilter filter, const QString& viewer, WalkedRoom& walked) const;
    // Of the direct rooms with that peer, the one that is the peer's row.
    static void choosePeerRow(RoomWalk& walk, const QString& peer);
    // Records in one order, with the shared list of them.
    struct OrderedRecords;
    static OrderedRecords ordered(const std::vector<std::shared_ptr<CachedRecord>>& rows,
        const ChatRoomSortOptions& options, quint64 listing);
    static RoomInfoList sharedList(const std::vector<std::shared_ptr<CachedRecord>>& rows);
    // The rows in the service's order as a shared list; remembered as the last list handed out.
    RoomInfoList orderedList(std::vector<std::shared_ptr<CachedRecord>> rows) const;
    // The cached record of the room when it may be reused, else a new record put in the cache.
    std::shared_ptr<CachedRecord> currentRecord(const matrix::Room& room) const;
    std::shared_ptr<CachedRecord> buildRecord(const matrix::Room& room) const;
    // applyFilter with the room's social-feed and space flags known.
    bool isListed(const matrix::Room& room, bool socialFeed, bool space, RoomListFilter filter) const;
    // Whether the room is a space, cached until its state or the viewer's membership changes.
    bool isSpaceRoom(const matrix::Room& room) const;
    bool isCachedRecordValid(const matrix::Room& room, CachedRecord& cached) const;
    // The viewer's power level in the room, read from its state once until the state changes.
    int ownPowerLevel(const matrix::Room& room) const;
    // The viewer's power level in a record: read when first asked for.
    DeferredValue<int> deferredOwnPowerLevel(const matrix::Room& room) const;
    // The group signs of the direct-chat test, cached per room until its state changes.
    bool roomHasGroupSigns(const matrix::Room& room) const;
    RoomPreview computeRoomPreview(const matrix::Room& room) const;
    // The two times computeRoomPreview gives, where the columns of the room's stored last event tell them
    // without parsing it or working out the line; none where the line's rules could move them (see the
    // definition).
    struct PreviewTimes;
    std::optional<PreviewTimes> previewTimesWithoutLine(const matrix::Room& room) const;
    // Works out the lines records left to their first read, a slice at a time, from `delay` on.
    void scheduleLineSlices(std::chrono::milliseconds delay) const;
    void workOutLineSlice() const;
    QString previewSenderLabel(const matrix::Room& room, const QString& senderId) const;
    // With `nameFound`, it tells whether the name came from a source (and so is neither raw nor invalid)
    // rather than from the user id.
    SenderIdentity resolveSenderIdentityImpl(const matrix::Room* room, const QString& userId,
        const std::optional<QString>& fallbackName, const std::optional<QString>& fallbackAvatar,
        bool wantAvatar, bool* nameFound = nullptr) const;

    MatrixService& matrix_;
    RoomServiceNeighbours neighbours_;
    quint64 generation_ = 0;
    ChatRoomSortOptions sortOptions_;

    std::shared_ptr<KeyRestoreHooks> keyRestoreHooks_;
    std::unique_ptr<MessageBodies> bodies_;
    std::unique_ptr<RoomTimelines> timelines_;
    std::unique_ptr<IncomingMessageNotifications> notifications_;
    std::unique_ptr<ReceiptTimestampPersistence> receipts_;
    std::unique_ptr<RoomTasksAndReminders> tasks_;
    // Media sends and attachment bytes.
    std::unique_ptr<RoomMediaSends> media_;
    // -- text sends, message actions, forwarding; read-marker gate and event retry --
    std::unique_ptr<RoomSends> sends_;
    std::unique_ptr<ReadMarkerDebouncer> readMarkerDebouncer_;
    std::unique_ptr<MessageEventRetry> messageEventRetry_;
    // Room actions and room creation.
    std::unique_ptr<RoomListActions> actions_;
    std::unique_ptr<RoomCreation> creation_;
    // Read markers, receipts and their display.
    std::unique_ptr<RoomReadState> readState_;
    // Starred and pinned messages; personal reminders and saved copies.
    std::unique_ptr<RoomStarsAndPins> stars_;
    std::unique_ptr<RoomPersonalActions> personal_;
    // Thread pages and thread sends.
    std::unique_ptr<RoomThreads> threads_;
    // Poll and task messages.
    std::unique_ptr<RoomPollsAndTasks> polls_;
    // Notifications of the social network's events.
    std::unique_ptr<SocialEventNotifications> social_;

    // The room list's own state (record cache, direct peers, push rules, social-feed flags, favourite
    // overrides, creation and activity times, emission timer, subscriptions, heal queue) lives in RoomListState.
    struct RoomListState;
    std::unique_ptr<RoomListState> list_;

    // The member loads in flight, one per room.
    struct MemberLoad
    {
        quint64 id = 0;
        platform::async::SharedTask<std::vector<matrix::Member>> result;
    };
    QHash<QString, MemberLoad> memberLoads_;
    quint64 nextMemberLoad_ = 1;
    QCoro::Task<std::vector<matrix::Member>> loadRoomMembers(QString roomId, quint64 id);
};

} // namespace zv
