#pragma once

#include "core/matrix/rooms/event_position_index.h"
#include "core/matrix/rooms/thread_receipt_send_gate.h"
#include "core/matrix/sync/message_read_evidence.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
class Event;
class Room;
class Timeline;
struct ServerVersions;
}

namespace zv {

class MatrixRoomServiceImpl;
class ReadMarkerDebouncer;
class RoomServiceTimer;
struct TimelineMessage;

// One reader of one message as the screens show it.
struct ReadReceiptInfo
{
    QString userId;
    // Never a raw id: the cleaned local part of the user id when the member's name is raw or missing.
    QString displayName;
    std::optional<QString> avatarUrl;
    QDateTime readAt;
    // A receipt names this very message (false: inferred from a receipt on a newer one).
    bool isExact = false;
};

// How markAsRead chooses what to mark.
struct MarkAsReadOptions
{
    // Send even when the newest event was already marked, and post the "main" threaded receipts too.
    bool force = false;
    // Thread replies count as the room's newest event.
    bool includeAllEvents = false;
    // Mark only the main timeline up to visibleEventId (the chat room screen's bottom message).
    bool mainTimelineOnly = false;
    std::optional<QString> visibleEventId;
};

// The read state of the signed-in account: read markers and receipts sent to the homeserver (per room, the
// main timeline, one event, a thread), the local unread counts they clear, and who read which message, from
// the service's read evidence and the client library's receipt state.
//
// Nothing is sent while the application is not in front (AppLifecycle). Every operation captures the client
// and the Matrix service's sign-in generation and stops after any wait at which either changed. Server
// failures never fail the calls; they end in a log line and the next call tries again. Main thread only.
class RoomReadState : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFlushDelay{1000};
    // markAllRoomsAsRead works through this many rooms per turn of the event loop.
    static constexpr int kMarkAllSlice = 20;

    // Fills the service's receipt hook of the sync handler and its account reset.
    explicit RoomReadState(MatrixRoomServiceImpl& service);
    ~RoomReadState() override;

    // The application is in front (or its state was not reported yet).
    bool isReadSurfaceActive() const;
    QCoro::Task<void> markAsRead(QString roomId, MarkAsReadOptions options = {});
    // markAsRead, answering whether the room was marked: true when the markers went out, were already sent or
    // scheduled, or there was nothing to mark (a forced call then clears the local unread state); false when
    // the application is not in front, the client does not hold the room, the account changed meanwhile or the
    // server refused (logged).
    QCoro::Task<bool> markAsReadWithOutcome(QString roomId, MarkAsReadOptions options = {});
    // The "mark as read" action of an OS notification: no de-duplication, no debouncing.
    QCoro::Task<void> sendReadReceipt(QString roomId, QString eventId);
    QCoro::Task<void> sendThreadReadReceipt(QString eventId, QString roomId, QString threadRootId);
    // Forgets every thread receipt recorded as sent.
    void resetThreadReceiptGate();
    // Clears and marks every joined room the list shows as unread; answers how many.
    QCoro::Task<int> markAllRoomsAsRead();

    // Readers of each message of the list that has any (only messages of the open timeline, sent or synced),
    // newest read time first.
    std::map<QString, QList<ReadReceiptInfo>> compactReadReceiptsFor(const QString& roomId,
        const std::vector<TimelineMessage>& messages);
    // The same for messages held elsewhere, which the list need not copy.
    std::map<QString, QList<ReadReceiptInfo>> compactReadReceiptsFor(const QString& roomId,
        const std::vector<const TimelineMessage*>& messages);
    QList<ReadReceiptInfo> getEventReadReceipts(const QString& roomId, const QString& eventId);
    QStringList getMessageReaders(const QString& roomId, const TimelineMessage& message);
    // Event id -> index (first index of a repeated id; empty ids skipped).
    static QHash<QString, int> buildEventPositionIndex(const QList<QString>& eventIds);
    // Threaded receipts: any version v1.4 or later, else the unstable "org.matrix.msc3771".
    static bool supportsScopedReceipts(const matrix::ServerVersions& versions);

    // The receipts of a sync update (only while the read-receipt setting is on).
    void recordIncomingReceipts(const nlohmann::json& update);

    // How often a room's position index changed (benchmarks, tests).
    int positionIndexBuilds() const { return positionIndexBuilds_; }
    ReadMarkerDebouncer& debouncer() const { return *debouncer_; }
    bool hasPendingFlush(const QString& roomId) const { return flushTimers_.contains(roomId); }
    std::optional<QString> lastMarkedEventId(const QString& key) const;

signals:
    // Readers of the room changed; an empty id means every room.
    void receiptUpdate(const QString& roomId);

private:
    struct Continuity;
    struct PositionCache
    {
        EventPositionIndex index;
        int build = 0;
    };

    Continuity capture() const;
    bool holds(const Continuity& captured, bool checkActiveRoom) const;
    void reset();
    MessageReadEvidence* evidence() const;
    const matrix::Timeline* openTimeline(const QString& roomId) const;
    std::optional<matrix::Event> findNewestEligibleServerEvent(const matrix::Room& room, bool mainOnly) const;
    QCoro::Task<void> markVisibleMainAsRead(QString roomId, QString visibleEventId);
    QCoro::Task<bool> serverSupportsScopedReceipts(matrix::Client* client);
    void scheduleReadMarkerFlush(const QString& roomId);
    bool isRoomUnreadSafe(const matrix::Room& room) const;
    // Zero counts, clear the marked-unread flag; the record and (with emitList) the list follow when that changed.
    QCoro::Task<void> clearLocalRoomUnreadState(std::shared_ptr<matrix::Room> room, QString roomId,
        bool emitList = true);
    void cancelNotifications(const QString& roomId, const std::optional<QString>& eventId);
    std::shared_ptr<matrix::Room> hydratedRoom(const QString& roomId);
    const QHash<QString, int>& eventPositionsFor(const QString& roomId) const;
    // The room's position index brought to its open timeline; an empty one, and the room's index dropped, when
    // none is open.
    const EventPositionIndex& positionIndexFor(const QString& roomId) const;
    QList<MessageReader> readMarkersFor(const QString& roomId, const QString& eventId, const QString& senderId,
        const std::optional<QString>& threadRootId);
    ReadReceiptInfo readReceiptInfo(const matrix::Room& room, const MessageReader& reader) const;
    std::optional<qint64> eventTimeOf(const QString& roomId, const QString& eventId) const;

    MatrixRoomServiceImpl& service_;
    std::unique_ptr<ReadMarkerDebouncer> debouncer_;
    ThreadReceiptSendGate threadGate_;
    QHash<QString, QString> lastMarked_;
    QSet<QString> inFlight_;
    QHash<QString, std::shared_ptr<RoomServiceTimer>> flushTimers_;
    // Brought up to date by whichever reader comes first after the timeline changed.
    mutable QHash<QString, PositionCache> positionCaches_;
    // The last answer of compactReadReceiptsFor per room, kept while nothing it was computed from changed:
    // the evidence, the open timeline's index, the setting, the messages asked about and the room's
    // last emitted list (names and avatars of readers change with it).
    struct CompactAnswer
    {
        quint64 evidenceRevision = 0;
        int positionsBuild = 0;
        std::optional<bool> setting;
        QString ownId;
        size_t messagesKey = 0;
        std::map<QString, QList<ReadReceiptInfo>> result;
    };
    QHash<QString, CompactAnswer> compactAnswers_;
    mutable int positionIndexBuilds_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// Event classes of the read state (on the client library's events).
bool isAuthoritativeServerEventId(const QString& eventId);
// Sending or failed, a local id, or an unsigned transaction id equal to its id.
bool isLocalEchoOrSendingEvent(const matrix::Event& event);
bool isThreadRelationEvent(const matrix::Event& event);
bool isEligibleMainReadEvent(const matrix::Event& event);

} // namespace zv
