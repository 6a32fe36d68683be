#pragma once

#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/store_types.h"
#include "platform/matrix/sync/encryption_hook.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace matrix {

class MatrixStore;

// A presence event of a sync: the user's presence as the server last heard it.
struct PresenceUpdate
{
    QString userId;
    QString presence;                    // "online", "unavailable", "offline"
    std::optional<qint64> lastActiveAgo; // milliseconds before the response
    std::optional<QDateTime> lastActive; // the response's arrival minus lastActiveAgo
    std::optional<bool> currentlyActive;
    QString statusMsg;
};

// What one processed response changed, in short.
struct SyncSummary
{
    QString nextBatch;
    QStringList joined;  // rooms listed under rooms.join
    QStringList invited; // rooms.invite
    QStringList left;    // rooms.leave
    QStringList knocked; // rooms.knock
    int newTimelineEvents = 0;
    int replayedEvents = 0; // timeline events already stored, skipped
    // Joined rooms whose last event this response made the refreshing placeholder (a gap hid it).
    QStringList lastEventRefreshing;
};

// Applies /sync responses: takes one parsed response and writes all of it to the store in one batch (rooms,
// state, timelines, receipts, account data, unread counts, the next_batch token), keeps the in-memory Rooms of
// the RoomList in step, then announces what changed through its signals. It makes no request, so recorded
// responses can be replayed through it.
//
// Encrypted timeline events are stored as received, ciphertext; the encryption hook's clear copies go to the
// rooms (last event) and the listeners only, as decrypted Events (Event::withDecryption). They are decrypted
// after the response's device traffic went through the hook, so the room keys it brings open them.
//
// A limited timeline (the server skipped events) drops the room's stored synced events and keeps the new
// prev_batch, so that back-pagination refills the timeline without a hole; unconfirmed local echoes stay. A
// timeline that is not limited keeps the stored prev_batch (the one before the oldest stored event).
// The room's last event becomes the newest timeline event that may stand for the room (mayStandForRoom); a
// limited timeline without one makes it the Event::kRefreshingLastEventType placeholder.
//
// Malformed responses never crash it: members of the wrong type or missing are skipped, events lacking what
// they need are left out. Timeline events already stored are skipped (an initial sync after a restart may
// replay them) and announced once. Only the rooms a response names are touched.
//
// Signals are emitted after the store committed, in this order: membership changes, room state, timeline
// events, receipts, typing, room account data, global account data, presence, to-device events, and last
// syncUpdate with the whole response. Use on one thread; the RoomList must have been loaded from the same store.
class SyncProcessor : public QObject
{
    Q_OBJECT

public:
    // A next_batch longer than this is no token: it is not stored, and the sync loop refuses the answer.
    static constexpr std::size_t kMaxSyncTokenLength = 64 * 1024;

    // store and rooms must outlive the processor. hook may be null (no encryption: nothing is decrypted).
    SyncProcessor(MatrixStore& store, RoomList& rooms, EncryptionHook* hook = nullptr, QObject* parent = nullptr);
    ~SyncProcessor() override;

    void setEncryptionHook(EncryptionHook* hook) { hook_ = hook; }

    // The user forgot the room (it is gone from the store and the room list). Syncs may still carry its leave
    // for a while; such entries are ignored so that the room does not come back. A join, invite or knock of
    // the room later brings it back as usual. The rooms the store recorded as forgotten (MatrixStore::forgetRoom)
    // are ignored from the start, so this holds across restarts.
    void ignoreLeftRoom(const QString& roomId) { forgotten_.insert(roomId); }

    // Applies one response. Nothing is stored or announced for a response that is not a JSON object. Throws
    // zv::platform::db::DatabaseError when the store fails; the store then keeps nothing of the response and the
    // rooms are left as they were.
    SyncSummary process(const nlohmann::json& response);
    // The same, given also the body the response was parsed from: the store then keeps each room event's text
    // as the server sent it instead of serialising the parsed event again.
    SyncSummary process(const nlohmann::json& response, std::string_view body);

signals:
    // The whole response, once it was applied (the raw update stream: one response at a time).
    void syncUpdate(const nlohmann::json& response);
    // The signed-in user's membership of a room changed (previous is nothing for a room seen first).
    void membershipChanged(const QString& roomId, matrix::Membership membership,
                           std::optional<matrix::Membership> previous);
    // A state event of a room: from a state block, a timeline, or the stripped state of an invite or knock.
    void roomStateEvent(const QString& roomId, const matrix::Event& event);
    // A timeline event not seen before (decrypted when the hook could), in timeline order.
    void timelineEvent(const QString& roomId, const matrix::Event& event);
    // An event of the room's store was redacted in place.
    void eventRedacted(const QString& roomId, const matrix::Event& redactedEvent);
    void receiptsChanged(const QString& roomId, const std::vector<matrix::Receipt>& receipts);
    void typingChanged(const QString& roomId, const QStringList& userIds);
    // Account data changed; roomId is empty for global account data.
    void accountDataChanged(const QString& roomId, const QString& type, const nlohmann::json& content);
    void presenceChanged(const matrix::PresenceUpdate& presence);
    // A to-device event as the encryption hook gave it back.
    void toDeviceEvent(const nlohmann::json& event);

private:
    struct Plan;
    struct RoomPlan;
    void planRoom(Plan& plan, const QString& roomId, const nlohmann::json& room, Membership section);
    void planTimeline(RoomPlan& room, const nlohmann::json& timeline, bool knownRoom);
    void redactWithinTimeline(RoomPlan& room);
    // Decrypts the encrypted timeline events, running `meanwhile` (the store's writes) while the decryptor works
    // on other threads; false, having run nothing, when the response holds none.
    bool decryptTimelines(Plan& plan, const std::function<void()>& meanwhile);
    void write(Plan& plan);
    std::optional<Event> stateById(const RoomPlan& room, const QString& eventId) const;
    void makeEvents(Plan& plan, bool timelineListened, const QSet<QString>& lastEventTypes);
    void applyToRooms(Plan& plan);
    void announce(const Plan& plan, const nlohmann::json& response);

    MatrixStore& store_;
    RoomList& rooms_;
    EncryptionHook* hook_ = nullptr;
    QSet<QString> forgotten_;
};

} // namespace matrix
