#pragma once

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"
#include "core/matrix/rooms/manual_key_request_throttle.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_emission.h"
#include "core/matrix/rooms/timeline_key_recovery.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/rooms/timeline_reactions.h"
#include "core/services/room_open_tracer.h"

#include "platform/async/shared_task.h"
#include "platform/matrix/model/event.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace matrix {
class Client;
class Room;
class Timeline;
}

namespace zv {

class MatrixRoomServiceImpl;
class CallHistoryProjection;
class KeyedWorkQueue;

// The identity of one lease on a room's timeline, or of one opening of it: compared by address only.
struct TimelineToken
{
};
using TimelineTokenPtr = std::shared_ptr<const TimelineToken>;

// A room's message stream: every list built for the room, in order, until its timeline is disposed (then it
// closes and its listeners' streams end). One per room, shared by all listeners.
class RoomMessageStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool isClosed() const { return closed_; }
    void add(const zv::TimelineMessageList& messages);
    void addError(const QString& error);
    void close();

signals:
    void messages(const zv::TimelineMessageList& messages);
    void failed(const QString& error);
    void closed();

private:
    bool closed_ = false;
};

class RoomTimelines;

// One listener of a room's message stream. It holds a lease on the room's timeline for as long as it lives
// and its stream has not ended: first the room's current list when it has one (delivered from the event loop,
// unless a newer list came first), then every list and error of the stream; ended() when the room's timeline
// is disposed. Destroying it cancels the listening and releases the lease.
class TimelineSubscription : public QObject
{
    Q_OBJECT

public:
    TimelineSubscription(RoomTimelines& owner, QString roomId, std::shared_ptr<RoomMessageStream> stream);
    ~TimelineSubscription() override;
    const QString& roomId() const { return roomId_; }
    bool hasEnded() const { return ended_; }

signals:
    void messages(const QString& roomId, const zv::TimelineMessageList& messages);
    void failed(const QString& roomId, const QString& error);
    void ended(const QString& roomId);

private:
    void deliver(const TimelineMessageList& list);
    void release();

    QPointer<RoomTimelines> owner_;
    QString roomId_;
    std::shared_ptr<RoomMessageStream> stream_;
    TimelineTokenPtr lease_;
    bool delivered_ = false;
    bool ended_ = false;
};

// What the chat screen's manual key request came to.
enum class ManualKeyRequestOutcome { requested, alreadyRequested, unavailable };

// The open rooms' timelines of the room service: at most four library timelines open (the least recently used
// closed first, never the active room nor one a lease holds), each opened once however many ask, under a token
// that a disposal or an account reset makes stale; each room's lists go out through one stream per room whose
// listeners hold leases (room_timeline_lifecycle.cpp). Every change rebuilds the room's whole message list
// (60 ms after the first change of a burst, at once for sends, votes, edits and refreshes) and publishes it
// through timelineChanged. A rebuild folds in reactions, poll votes and closes, thread summaries, edits and call
// entries, sorts the list (messages being sent first, then newest first), keeps the last list of at most 20
// rooms, hands the newest 80 readable synced messages to the in-memory snapshot store, and ends with the
// automatic recovery of undecryptable messages.
//
// The room service owns it and calls: reset() at every account reset, checkAndRefreshOpenTimelinesFiltered()
// after a sync, cachedMessages() and timelineFor() for lookups. Main thread only.
class RoomTimelines : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxOpenTimelines = 4;
    static constexpr int kMaxCachedRooms = 20;
    static constexpr int kMaxSnapshotMessages = 80;

    // What a rebuild reads of the rest of the room service and the text rules. Every function is set by the
    // service constructor; tests give their own.
    struct Host
    {
        std::function<matrix::Client*()> client;
        std::function<QString()> viewerId;
        std::function<qint64()> sessionGeneration;
        std::function<std::shared_ptr<matrix::Room>(const QString& roomId)> room;
        std::function<std::optional<QString>(const QString& roomId)> otherUserIdInRoom;
        // Display name and avatar of a sender as the room shows them.
        std::function<std::pair<QString, std::optional<QString>>(const QString& roomId, const QString& userId,
            const std::optional<QString>& fallbackName, const std::optional<QString>& fallbackAvatar)>
            senderIdentity;
        // The member display name of the user in the room's in-memory state; none without a member record.
        std::function<std::optional<QString>(const QString& roomId, const QString& userId)> memberName;
        // Text rules: the body of an event (decrypted-body cache first), its kind, the undecryptable test,
        // the removal of reply fallbacks and the one conversion of content URIs.
        std::function<QString(const matrix::Event&)> bodyOf;
        std::function<MessageType(const matrix::Event&)> kindOf;
        std::function<bool(const QString& text)> isUndecryptedText;
        std::function<std::optional<QString>(const QString& eventId)> cachedDecryptedBody;
        // The room's cached message list was replaced: the room list's preview reads its newest message.
        std::function<void(const QString& roomId)> cachedMessagesChanged;
        std::function<QString(const QString& text)> cleanQuoteFallback;
        std::function<std::optional<QString>(const QString& value)> mxcToHttpUrl;
        // Which membership change a member event shows, given its inferred previous content.
        std::function<SystemNoticeKind(const matrix::Event&, const nlohmann::json* inferred)> membershipNoticeKind;
        // The task with the recorded updates of its id or event id folded in, its room set and its reminder
        // scheduled; the parsed task unchanged when nothing tracks tasks.
        std::function<MatrixTask(MatrixTask task, const QString& roomId)> overlayTask;
        // A task-update payload of a message text (recorded by the task tracking; nothing without it).
        std::function<void(const QString& text, const QString& eventId, const QString& senderId,
            const QDateTime& originServerTime)> processTaskUpdate;
        // Edited event id -> (edit event id, edit text), over the timeline's events.
        std::function<QHash<QString, std::pair<QString, QString>>(const std::vector<matrix::Event>&)>
            collectLatestEdits;
        // Whether the sender may close polls in the room (the redact power level).
        std::function<bool(const QString& roomId, const QString& userId)> reachesRedactLevel;
        // The room list's side of a rebuild: the room's last event healed from the timeline (the room list is
        // emitted when it changed). The events come with their origin_server_ts, in the same order.
        std::function<void(const QString& roomId, const std::vector<matrix::Event>&, const std::vector<qint64>&)>
            healPreview;
        // Logs the first decryption failure of an event (one "E2EE-DIAG" line per event at most).
        std::function<void(const matrix::Event&, const QString& error)> reportDecryptionFailure;
        std::function<std::shared_ptr<TimelineKeyManager>(const QString& roomId)> keyManager;
        std::function<bool(matrix::Client*)> hasActiveVerification;
        std::function<QCoro::Task<int>(QString roomId)> repairSessions;
        // Opens a library timeline; the default opens it on the client.
        std::function<QCoro::Task<std::unique_ptr<matrix::Timeline>>(QString roomId, std::function<void()> onUpdate)>
            openTimeline;
        std::shared_ptr<CallHistoryProjection> calls;

        // -- opening and key arrival; each may be left empty --
        // Whether the signed-in client holds the room (empty: host.room answers).
        std::function<bool(const QString& roomId)> roomKnown;
        // Whether an account is signed in (empty: always).
        std::function<bool()> isLoggedIn;
        // Calls `onKey` with each session id whose room keys arrived for the room; the connection ends it.
        std::function<QMetaObject::Connection(const QString& roomId, std::function<void(const QString& sessionId)>)>
            subscribeRoomKeys;
        // Forgets what is remembered of an event's decryption: its cached body and kind, its body in the
        // in-memory store and its logged failure.
        std::function<void(const QString& eventId)> forgetDecryption;
        // Forgets that the missing session "<room id>|<session id>" was logged.
        std::function<void(const QString& key)> forgetMissingSessionReport;
        // Asks the other devices for a session key (not only the online backup); empty without encryption.
        std::function<QCoro::Task<void>(QString roomId, QString sessionId, QString senderKey)> requestSessionKey;
        // Logs at the Matrix level / at info level with a tag.
        std::function<void(const QString& line)> logMatrix;
        std::function<void(const QString& tag, const QString& line)> logInfo;
    };

    // A screen's hold on a room's timeline and its stream of lists.
    using Lease = TimelineSubscription;

    explicit RoomTimelines(MatrixRoomServiceImpl& service);
    RoomTimelines(Host host, std::shared_ptr<RoomServiceClock> clock, QObject* parent = nullptr);
    ~RoomTimelines() override;

    static constexpr int kMaxInitialHistoryRounds = 3;
    static constexpr int kInitialHistoryPage = 40;
    static constexpr int kEnoughDisplayableEvents = 25;
    static constexpr int kMaxMoreHistoryRounds = 5;
    static constexpr int kMoreHistoryPage = 50;
    static constexpr std::chrono::milliseconds kKeyArrivalSettle{250};
    static constexpr std::chrono::milliseconds kKeyArrivalRefresh{300};
    static constexpr std::chrono::milliseconds kRestoreWaitLimit{4000};
    static constexpr std::chrono::milliseconds kManualThrottle{60'000};

    // -- the room's message stream --
    // A listener of the room's stream: it leases the room's timeline, gets the room's current list first (the
    // cached one, else the snapshot the room left in memory), and the timeline is opened when it is not.
    std::unique_ptr<TimelineSubscription> getTimelineStream(const QString& roomId);
    // The room's stream; null before its first listener and after its timeline was disposed.
    std::shared_ptr<RoomMessageStream> messageStream(const QString& roomId) const;
    // Snapshot records as messages of the given user, newest first: only records with a numeric timestamp
    // and a server event id; defaults for everything missing.
    static std::vector<TimelineMessage> restoreMessagesFromSnapshotForTest(
        const std::vector<nlohmann::ordered_json>& snapshot, const std::optional<QString>& currentUserId);

    // -- opening, leases and disposal --
    // The room's open timeline, opening it when needed; every caller during an opening shares it. Null when
    // the client does not hold the room or the opening was overtaken (disposal, account switch). Throws
    // MatrixServiceError without a client.
    QCoro::Task<matrix::Timeline*> getOrCreateTimeline(QString roomId);
    // getOrCreateTimeline, then an immediate rebuild when the room has a stream.
    QCoro::Task<void> initializeTimeline(QString roomId);
    TimelineTokenPtr retainRoomTimeline(const QString& roomId);
    // Releases one lease (a token the room does not hold changes nothing) and trims the open timelines.
    void releaseTimelineLease(const QString& roomId, const TimelineTokenPtr& token);
    int leaseCount(const QString& roomId) const;
    // Closes the room's timeline and its stream; its cached list stays whole.
    void disposeTimeline(const QString& roomId);
    // Closes the least recently used timelines beyond four that are neither active nor leased.
    void trimTimelinesLru();
    void markTimelineUsed(const QString& roomId);
    QStringList timelineUseOrder() const { return recentlyUsed_; }
    bool isOpening(const QString& roomId) const { return pendingOpens_.contains(roomId); }
    // The room shown on screen: never closed by a trim, its cached list never dropped.
    void setActiveRoomId(const QString& roomId);
    // Clears the active room only when it is this one.
    void clearActiveRoomId(const QString& roomId);
    std::optional<QString> activeRoomId() const { return openRoomId_; }
    // Forgets the openings in progress (they end with none), their tokens and every lease.
    void dropOpenings();
    // Rebuilds every open timeline (within the 60 ms window).
    void refreshAllTimelines();
    // Whether the room's open timeline can load older events (false when none is open).
    bool canRequestHistory(const QString& roomId) const;
    // Loads older events into the room's open timeline: false without one, while one load runs or at the
    // start of the room's history. Throws what the history request threw.
    QCoro::Task<bool> loadMoreMessages(QString roomId);
    // The cached message of that event, else the displayable event of the open timeline as a message.
    std::optional<TimelineMessage> getMessageById(const QString& roomId, const QString& eventId) const;
    // Oldest first; messages being sent or sent but not synced after the others.
    static int compareTimelineOldestFirst(const TimelineMessage& a, const TimelineMessage& b);
    // When the first key load after the room's opening finished.
    std::optional<QDateTime> initialKeysLoadedAt(const QString& roomId) const { return initialKeysLoadedAt_.value(roomId); }

    // -- key arrival and re-decryption --
    // Follows key arrivals of the room while its timeline stays the one open now.
    void bindSessionKeyListener(const QString& roomId);
    bool hasSessionKeyListener(const QString& roomId) const { return keySubscriptions_.contains(roomId); }
    // What a key arrival of the session does to the room's open timeline (the listener calls it).
    void sessionKeyArrived(const QString& roomId, const QString& sessionId);
    QCoro::Task<void> redecryptStuckEvents(QString roomId);
    void clearUndecryptedCacheForRoom(const QString& roomId);
    QCoro::Task<void> reloadActiveTimelinesAfterKeyRestore();
    QCoro::Task<void> reloadTimelineAfterKeyRestore(QString roomId);
    bool needsRedecryptAfterKeyRestore(const QString& roomId) const;
    void markRedecryptedAfterKeyRestore(const QString& roomId);
    QCoro::Task<void> redecryptAfterKeyRestoreIfStale(QString roomId);
    QCoro::Task<ManualKeyRequestOutcome> requestKeyForMessage(QString roomId, QString eventId);
    bool claimManualRoomBackupRetry(const QString& roomId);
    bool isEventStillUndecrypted(const QString& roomId, const QString& eventId) const;
    // An encrypted event the library failed to decrypt.
    static bool isStuckEvent(const matrix::Event& event);
    // The last list built or seeded for the room; empty when there is none.
    std::vector<TimelineMessage> cachedMessages(const QString& roomId) const;
    // The same list, shared rather than copied.
    TimelineMessageList cachedList(const QString& roomId) const;
    // The room's open library timeline; null when it is not open.
    matrix::Timeline* openTimeline(const QString& roomId) const;
    bool hasOpenTimeline(const QString& roomId) const;
    QStringList openRoomIds() const;
    void setOpenRoomId(std::optional<QString> roomId) { openRoomId_ = std::move(roomId); }
    quint64 generation() const { return generation_; }
    // The time source and timers the timelines run on.
    std::shared_ptr<RoomServiceClock> clock() const { return clock_; }
    // The tracer of a room being opened: its first non-empty rebuild ends the build-messages stage.
    void registerRoomOpenTracer(const QString& roomId, std::shared_ptr<RoomOpenTracer> tracer);

    // Opens the room's timeline under the opening's token: registered, rebuilt at once and its first history
    // and keys loaded when the opening is still current; cancelled otherwise.
    QCoro::Task<void> createTimeline(QString roomId, TimelineTokenPtr token);
    // Requests a rebuild: within the 60 ms window, or at once.
    void emitTimeline(const QString& roomId, bool immediate = false);
    void refreshTimeline(const QString& roomId) { emitTimeline(roomId, true); }
    // Puts the room's list out again at once after a change that no message shows (new receipts): the list the
    // last pass built, when the room's timeline still holds the very events that pass read, in the same states,
    // and no rebuild waits; otherwise a rebuild at once.
    void reemitTimeline(const QString& roomId);
    // The events of the room's open timeline, newest first; none when it is not open.
    std::optional<std::vector<matrix::Event>> timelineFor(const QString& roomId) const;
    // Re-emits the open timelines whose room is in the set, or every one without a set.
    void checkAndRefreshOpenTimelinesFiltered(const std::optional<QSet<QString>>& affectedRoomIds = std::nullopt);

    // Whether an event becomes a message of the list.
    bool isDisplayableEvent(const matrix::Event& event) const;
    // The message of one event of the room.
    TimelineMessage eventToMessage(const matrix::Event& event, const QString& roomId) const;
    // The newest 80 synced, readable, non-call messages as snapshot records.
    std::vector<nlohmann::ordered_json> buildRoomSnapshot(const std::vector<TimelineMessage>& sorted) const;

    // Records the user's own vote at once (before the vote message is sent).
    void recordPollVote(const QString& pollId, const QString& pollEventId, const QString& voterId,
        const QString& voterName, const QStringList& options, const QDateTime& time);
    // A parsed poll with the recorded votes and closes folded in.
    MatrixPoll mergePollVotes(const MatrixPoll& poll, const QString& eventId) const;
    const PollVoteBook& votes() const { return votes_; }
    PollVoteBook& votes() { return votes_; }
    const ReactionTables& reactions() const { return reactions_; }
    TimelineKeyRecovery& recovery() { return *recovery_; }

    // A send started or ended: automatic key work waits while any is in flight.
    void beginForegroundSend() { ++foregroundSends_; }
    void endForegroundSend();

    // A key restore is about to replace the stored room keys: automatic key work stops (queued work dropped,
    // both manual throttles cleared) and what runs is given at most 4 s to end.
    QCoro::Task<void> beginAutomaticKeyRestore();
    void finishAutomaticKeyRestore() { recovery_->finishAutomaticKeyRestore(); }
    // A room's backup load through the recovery's single flight; none while a restore runs.
    QCoro::Task<void> loadAutomaticRoomKeysFromBackup(QString roomId, std::function<QCoro::Task<void>()> load)
    {
        return recovery_->loadAutomaticRoomKeysFromBackup(std::move(roomId), std::move(load));
    }

    // Account reset: closes the timelines, cancels every timer, empties the lists (an empty list goes to every
    // room first), the reaction and vote tables and the recovery state.
    void reset();

    // The previous member content the last pass inferred for a membership event of the room that lacks one.
    std::optional<nlohmann::json> inferredPrevContent(const QString& roomId, const QString& eventId) const;
    // What the last pass inferred for every member event of the room, when it read these very events.
    std::optional<QHash<QString, nlohmann::json>> inferredPrevContents(const QString& roomId,
        const std::vector<matrix::Event>& events) const;

    // Stores the room's list (replacing an older one in its place) and keeps at most 20 rooms' lists, removing
    // the oldest rooms that are neither open on screen nor hold an open timeline.
    void storeCachedMessages(const QString& roomId, std::vector<TimelineMessage> messages);
    void trimCachedMessagesRooms();
    QStringList cachedRoomIds() const { return cachedOrder_; }

    // Whether the event is of this type, read without building a QString of it (a pass asks it of every event).
    static bool hasType(const matrix::Event& event, std::string_view type);

    // The whole rebuild of an open room, now (emitTimeline decides when; callers use that).
    void processAndEmitTimeline(const QString& roomId);

signals:
    // The room's rebuilt list, newest first (empty after a reset).
    void timelineChanged(const QString& roomId, const std::vector<zv::TimelineMessage>& messages);
    // The room's timeline was closed by a trim or a disposal (an account reset closes every one silently).
    void timelineDisposed(const QString& roomId);

private:
    // The texts a pass reads of one event: its body, and the body without the reply quote fallback.
    struct EventText
    {
        QString body;
        QString text;
    };
    EventText textOf(const matrix::Event& event) const;
    // Which poll and task payload markers a message text holds.
    struct PayloadMarks
    {
        bool pollData = false; // a poll, not a vote or close
        bool taskData = false;
    };
    static PayloadMarks payloadMarksOf(const QString& body);
    // What the server's thread summary of an event says: its reply count and, when it bundled the newest
    // reply, that reply's time, sender and notification text.
    struct ThreadFacts
    {
        qint64 count = 0;
        bool hasLatest = false;
        std::optional<QDateTime> latestAt;
        std::optional<QString> replySender;
        std::optional<QString> replyText;
    };
    static std::optional<ThreadFacts> threadFactsOf(const matrix::Event& event);
    // What the room's passes derived of one event from its JSON alone: its texts, whether it shows, its kind,
    // and its ids, time, relation, media and voice fields. Kept only while the room's timeline is open and never
    // written anywhere; an entry holds the event it was made from, so a changed event (redacted, decrypted, a
    // local echo that got its server JSON) is told apart by its JSON. Of a member event only the JSON fields are
    // kept: its texts name members as the room's state has them now.
    struct EventMemo
    {
        matrix::Event event;
        QString id;
        EventText text;
        std::optional<MessageType> kind;
        std::optional<bool> displayable;
        std::optional<TimelineMessage> fields;
        // The decrypted-body cache entry before and after the texts were read.
        std::optional<QString> cachedBefore;
        std::optional<QString> cachedAfter;
        // A member event: only its JSON fields are kept (its texts, kind and whether it shows are read anew).
        bool member = false;
        bool encryptedType = false;
        bool reaction = false;
        bool redacted = false;
        // The thread summary (none when the event has none), and the payload marks of the texts.
        std::optional<std::optional<ThreadFacts>> thread;
        std::optional<PayloadMarks> marks;
        // The poll the texts carry as parsed for the creator name it was given (none: no poll).
        std::optional<std::pair<QString, std::optional<MatrixPoll>>> parsedPoll;
        std::optional<DecryptionFailureKind> failureKind;
        qint64 timestamp = 0; // origin_server_ts
        // Whether the text carries a poll, and then its sender and parsed poll id.
        struct PollScan
        {
            bool isPoll = false;
            QString sender;
            std::optional<QString> pollId;
        };
        std::optional<PollScan> pollScan;
        // A room state event shown as a notice (member, name, topic, avatar, creation, encryption).
        bool stateNotice = false;
        // The last pass that listed the event.
        quint64 pass = 0;
    };
    // By the event's JSON. A node container: a pass keeps pointers to its entries while it adds others, which
    // must not move them.
    using EventMemos = std::unordered_map<const nlohmann::json*, EventMemo>;
    // Whether the memo's texts still hold: the decrypted-body cache entry of the event is what it was.
    bool textStillHolds(const EventMemo& memo, const QString& eventId) const;
    // The room's memo entry of the event, kept when it still holds for it, else made anew with the texts read
    // now (a member event's texts are read anew either way); marked as seen in this pass. Null without an id.
    // Sets `eventId` to the event's id.
    EventMemo* memoFor(EventMemos& memos, const matrix::Event& event, quint64 pass, QString& eventId) const;
    // The fields of a message that depend on nothing but the event's JSON (its local time read once).
    void fillJsonFields(TimelineMessage& message, const matrix::Event& event) const;
    static void copyJsonFields(TimelineMessage& message, const TimelineMessage& fields);
    bool isDisplayableEvent(const matrix::Event& event, const QString& text) const;
    TimelineMessage eventToMessage(const matrix::Event& event, const QString& roomId, const QString& text,
        const QString& viewerId, bool roomEncrypted, EventMemo* memo = nullptr) const;
    void init();
    // The room's last event becomes the timeline's newest preview candidate when that is newer or the last
    // event cannot stand for the room; the room list is emitted then.
    void healPreviewFromTimeline(MatrixRoomServiceImpl& service, const QString& roomId,
        const std::vector<matrix::Event>& events, const std::vector<qint64>& timestamps);
    void onTimelineUpdated(const QString& roomId);
    // When the only change since the last rebuild is new local echoes of the user's plain messages in front,
    // publishes the last built list with their messages put where the rebuild puts them; false (nothing
    // published) otherwise.
    bool publishEchoes(const QString& roomId);
    // The sender's display name and avatar, asked once per user within a pass.
    std::pair<QString, std::optional<QString>> senderIdentity(const QString& roomId, const QString& userId,
        const std::optional<QString>& fallbackName) const;
    // The user's member name in the room, asked once per user within a pass.
    std::optional<QString> memberName(const QString& roomId, const QString& userId) const;
    // `texts` are the events' texts, in the same order.
    void processVotes(const QString& roomId, const std::vector<matrix::Event>& events,
        const std::vector<QString>& ids, const std::vector<EventText>& texts, const std::vector<EventMemo*>& memos);
    void touch(const QString& roomId) { markTimelineUsed(roomId); }
    void disposeTimelineInternal(const QString& roomId, bool fromTrim);
    bool isOpeningCurrent(const QString& roomId, const TimelineTokenPtr& token, quint64 generation,
        qint64 sessionGeneration, matrix::Client* client) const;
    QCoro::Task<void> loadInitialRoomData(QString roomId, matrix::Timeline* timeline, qint64 sessionGeneration);
    KeyedWorkQueue& initialRoomLoadQueue();
    int countDisplayableMainEvents(const matrix::Timeline& timeline) const;
    // Resets what the lifecycle holds (the account reset's openings, leases, streams and key listeners).
    void resetLifecycle();
    void forwardToStream(const QString& roomId, const std::vector<TimelineMessage>& messages);
    QCoro::Task<matrix::Timeline*> runOpening(QString roomId, TimelineTokenPtr token, TimelineTokenPtr lease,
        quint64 id);
    QCoro::Task<void> initializeForStream(QString roomId, std::weak_ptr<RoomMessageStream> stream);
    void openWaitingStreams(const std::optional<QSet<QString>>& affectedRoomIds);
    QCoro::Task<void> runInitialLoad(QString roomId, matrix::Timeline* timeline, qint64 sessionGeneration);
    QCoro::Task<bool> initialLoadStep(QString roomId, matrix::Timeline* timeline, qint64 sessionGeneration);
    // What a key listener captured when it was bound.
    struct KeyListenerScope
    {
        TimelineTokenPtr token;
        quint64 generation = 0;
        matrix::Client* client = nullptr;
        qint64 sessionGeneration = 0;
    };
    QCoro::Task<void> handleSessionKey(QString roomId, QString sessionId, KeyListenerScope scope);
    bool isKeyListenerCurrent(const QString& roomId, const KeyListenerScope& scope,
        const matrix::Timeline* timeline) const;
    matrix::Client* currentClient() const;
    bool isLoggedInForLifecycle() const;
    // The open rooms, least recently used first.
    QStringList recentlyUsedOpenRooms() const;
    bool roomKnown(const QString& roomId) const;
    std::vector<TimelineMessage> restoreMessagesFromSnapshot(const QString& roomId) const;
    bool mayClosePoll(const QString& roomId, const QString& pollId, const QString& pollEventId,
        const QString& senderId) const;

    Host host_;
    std::shared_ptr<RoomServiceClock> clock_;
    std::unique_ptr<TimelineEmissionScheduler> emission_;
    std::unique_ptr<TimelineKeyRecovery> recovery_;
    QHash<QString, std::shared_ptr<matrix::Timeline>> timelines_;
    QStringList recentlyUsed_; // least recently used first
    QHash<QString, QList<TimelineTokenPtr>> leases_;
    QHash<QString, TimelineTokenPtr> openTokens_;
    struct PendingOpen
    {
        quint64 id = 0;
        platform::async::SharedTask<matrix::Timeline*> result;
    };
    QHash<QString, PendingOpen> pendingOpens_;
    quint64 nextOpenId_ = 1;
    bool trimming_ = false;
    // The refreshes a manual key request scheduled, by room.
    QHash<QString, std::vector<std::shared_ptr<RoomServiceTimer>>> manualRefreshTimers_;
    std::unique_ptr<KeyedWorkQueue> initialLoads_;
    QHash<QString, QDateTime> initialKeysLoadedAt_;
    QHash<QString, std::shared_ptr<RoomMessageStream>> streams_;
    QHash<QString, QMetaObject::Connection> keySubscriptions_;
    QHash<QString, std::shared_ptr<RoomServiceTimer>> keyRefreshTimers_;
    int keyRestoreGeneration_ = 0;
    QHash<QString, int> roomRedecryptGenerations_;
    ManualKeyRequestThrottle manualKeyRequestThrottle_;
    ManualKeyRequestThrottle manualRoomBackupRetryThrottle_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<QString> openRoomId_;
    // A room's list, shared with the pass that built it.
    using MessageList = std::shared_ptr<const std::vector<TimelineMessage>>;
    QHash<QString, MessageList> cached_;
    void storeCachedList(const QString& roomId, MessageList messages);
    QStringList cachedOrder_;
    ReactionTables reactions_;
    PollVoteBook votes_;
    // The poll messages seen in the last passes: poll id or event id -> creator.
    QHash<QString, QString> pollCreators_;
    QHash<QString, QHash<QString, nlohmann::json>> inferred_;
    // Per open room: what earlier passes derived of each event (see EventMemo).
    QHash<QString, EventMemos> memos_;
    quint64 memoPass_ = 0;
    // Per open room: what the last pass aggregated over the whole event list, with the events it read (held,
    // so that an event of a later list is never taken for one of them).
    struct ListAggregates
    {
        std::vector<matrix::Event> events;
        QHash<QString, std::pair<QString, QString>> edits;
        // The call entries, and the viewer and peer they were projected for.
        std::optional<std::vector<TimelineMessage>> calls;
        QString callsViewer;
        std::optional<QString> callsPeer;
        // The list the pass published.
        std::shared_ptr<const std::vector<TimelineMessage>> published;
        // The last list published with new local echoes put into it since.
        std::shared_ptr<const std::vector<TimelineMessage>> echoList;
    };
    QHash<QString, ListAggregates> aggregates_;
    // The identities asked during the running pass (none outside a pass).
    // By user, then by the fallback name asked with it.
    using Identity = std::pair<QString, std::optional<QString>>;
    mutable std::optional<QHash<QString, std::vector<std::pair<std::optional<QString>, Identity>>>> passIdentities_;
    // The member names asked during the running pass (none outside a pass).
    mutable std::optional<QHash<QString, std::optional<QString>>> passMemberNames_;
    // The last identity and member name answered during the running pass.
    struct LastIdentity
    {
        QString userId;
        std::optional<QString> fallback;
        Identity identity;
    };
    mutable std::optional<LastIdentity> lastIdentity_;
    mutable std::optional<std::pair<QString, std::optional<QString>>> lastMemberName_;
    QHash<QString, std::shared_ptr<RoomOpenTracer>> roomOpenTracers_;
    QSet<QString> tracedRooms_;
    // Local echoes already rebuilt at once, by room.
    QHash<QString, QSet<QString>> shownEchoes_;
    int foregroundSends_ = 0;
    quint64 generation_ = 0;
};

} // namespace zv
