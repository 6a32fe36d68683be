#pragma once

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_emission.h"
#include "core/matrix/rooms/timeline_key_recovery.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/rooms/timeline_reactions.h"
#include "core/services/room_open_tracer.h"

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
#include <vector>

namespace matrix {
class Client;
class Room;
class Timeline;
}

namespace zv {

class MatrixRoomServiceImpl;
class CallHistoryProjection;
class VoiceMetadataReader;

// The open rooms' timelines of the room service: at most four library timelines open (the least recently used
// closed first), each leased by the screens that show it; every change rebuilds the room's whole message list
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
        std::function<QString(const QString& text)> cleanQuoteFallback;
        std::function<std::optional<QString>(const QString& value)> mxcToHttpUrl;
        // Which membership change a member event shows, given its inferred previous content.
        std::function<SystemNoticeKind(const matrix::Event&, const nlohmann::json* inferred)> membershipNoticeKind;
        // The poll and task payloads of a message text; none when the text carries none.
        std::function<std::optional<MatrixPoll>(const QString& body, const QString& eventId, const QString& creatorId,
            const QString& creatorName, const QDateTime& createdAt)> parsePoll;
        std::function<std::optional<MatrixTask>(const QString& body, const QString& eventId, const QString& creatorId,
            const QString& creatorName, const QDateTime& createdAt)> parseTask;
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
        std::shared_ptr<VoiceMetadataReader> voice;
        std::shared_ptr<CallHistoryProjection> calls;
    };

    // A screen's hold on a room's timeline; releasing it lets the timeline be closed when others are opened.
    class Lease
    {
    public:
        Lease(RoomTimelines& owner, QString roomId);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        const QString& roomId() const { return roomId_; }

    private:
        QPointer<RoomTimelines> owner_;
        QString roomId_;
    };

    explicit RoomTimelines(MatrixRoomServiceImpl& service);
    RoomTimelines(Host host, std::shared_ptr<RoomServiceClock> clock, QObject* parent = nullptr);
    ~RoomTimelines() override;

    // Seeds the room's list (the cached one, else the snapshot records) and publishes it when it is not empty,
    // starts opening its timeline and returns a lease. The current list is cachedMessages(roomId); later lists
    // come through timelineChanged.
    std::unique_ptr<Lease> getTimelineStream(const QString& roomId);
    // The last list built or seeded for the room; empty when there is none.
    std::vector<TimelineMessage> cachedMessages(const QString& roomId) const;
    // The room's open library timeline; null when it is not open.
    matrix::Timeline* openTimeline(const QString& roomId) const;
    bool hasOpenTimeline(const QString& roomId) const;
    QStringList openRoomIds() const;
    void setOpenRoomId(std::optional<QString> roomId) { openRoomId_ = std::move(roomId); }
    // The tracer of a room being opened: its first non-empty rebuild ends the build-messages stage.
    void registerRoomOpenTracer(const QString& roomId, std::shared_ptr<RoomOpenTracer> tracer);

    // Opens the room's timeline (closing the least recently used beyond four) and rebuilds it at once.
    QCoro::Task<void> createTimeline(QString roomId);
    // Requests a rebuild: within the 60 ms window, or at once.
    void emitTimeline(const QString& roomId, bool immediate = false);
    void refreshTimeline(const QString& roomId) { emitTimeline(roomId, true); }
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
    std::vector<TimelineMessage> restoreMessagesFromSnapshot(const QString& roomId) const;

    // Records the user's own vote at once (before the vote message is sent).
    void recordPollVote(const QString& pollId, const QString& pollEventId, const QString& voterId,
        const QString& voterName, const QStringList& options, const QDateTime& time);
    // A parsed poll with the recorded votes and closes folded in.
    MatrixPoll mergePollVotes(const MatrixPoll& poll, const QString& eventId) const;
    const PollVoteBook& votes() const { return votes_; }
    const ReactionTables& reactions() const { return reactions_; }
    TimelineKeyRecovery& recovery() { return *recovery_; }

    // A send started or ended: automatic key work waits while any is in flight.
    void beginForegroundSend() { ++foregroundSends_; }
    void endForegroundSend();

    QCoro::Task<void> beginAutomaticKeyRestore() { return recovery_->beginAutomaticKeyRestore(); }
    void finishAutomaticKeyRestore() { recovery_->finishAutomaticKeyRestore(); }

    // Account reset: closes the timelines, cancels every timer, empties the lists (an empty list goes to every
    // room first), the reaction and vote tables and the recovery state.
    void reset();

    // The previous member content the last pass inferred for a membership event of the room that lacks one.
    std::optional<nlohmann::json> inferredPrevContent(const QString& roomId, const QString& eventId) const;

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
    // By the event's JSON.
    using EventMemos = QHash<const nlohmann::json*, EventMemo>;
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
    // The sender's display name and avatar, asked once per user within a pass.
    std::pair<QString, std::optional<QString>> senderIdentity(const QString& roomId, const QString& userId,
        const std::optional<QString>& fallbackName) const;
    // The user's member name in the room, asked once per user within a pass.
    std::optional<QString> memberName(const QString& roomId, const QString& userId) const;
    // `texts` are the events' texts, in the same order.
    void processVotes(const QString& roomId, const std::vector<matrix::Event>& events,
        const std::vector<QString>& ids, const std::vector<EventText>& texts, const std::vector<EventMemo*>& memos);
    void touch(const QString& roomId);
    void closeLeastRecentlyUsed();
    void releaseLease(const QString& roomId);
    bool mayClosePoll(const QString& roomId, const QString& pollId, const QString& pollEventId,
        const QString& senderId) const;

    Host host_;
    std::shared_ptr<RoomServiceClock> clock_;
    std::unique_ptr<TimelineEmissionScheduler> emission_;
    std::unique_ptr<TimelineKeyRecovery> recovery_;
    QHash<QString, std::shared_ptr<matrix::Timeline>> timelines_;
    QStringList recentlyUsed_; // least recently used first
    QHash<QString, int> leases_;
    QSet<QString> opening_;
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
