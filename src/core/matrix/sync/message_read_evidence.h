#pragma once

#include "core/storage/encrypted_receipt_store.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace matrix {
struct Receipt;
struct RoomReceipts;
}

namespace zv {

// When a user read one message: the receipt time, and whether a receipt names this very message (exact) or
// only a newer one of the open timeline (inferred).
struct MessageReadMarker
{
    qint64 readAtMs = 0;
    bool isExact = false;
    bool operator==(const MessageReadMarker&) const = default;
};

// One reader of a message, in the order the evidence found them.
struct MessageReader
{
    QString userId;
    MessageReadMarker marker;
    bool operator==(const MessageReader&) const = default;
};

// One message whose readers are asked for: its event id, its origin time when it is in the open timeline, its
// sender and its thread root (none on the main timeline).
struct ReadMarkerQuery
{
    QString eventId;
    std::optional<qint64> eventTimeMs;
    QString senderId;
    std::optional<QString> threadRootId;
};

// Who read which message: the m.read receipts the client saw (with each sync and in the client library's
// per-room receipt state), each with the receipt times and the time the client first learned it. Every
// receipt belongs to a scope: "global" (no thread), "main" (the main timeline) or a thread root's event id.
// The room service keeps it across restarts through the encrypted receipt store. It makes no server calls and
// runs no timers. Main thread only.
class MessageReadEvidence
{
public:
    // Receipts seen longer ago than this are neither restored nor kept.
    static constexpr qint64 kMaxAgeMs = 30LL * 24 * 3600 * 1000;
    // At most this many times per (room, scope, user, event): the first ever and the newest three.
    static constexpr int kMaxTimesPerEvent = 4;
    // At most this many events per (room, scope, user); the one read earliest goes first.
    static constexpr int kMaxEventsPerUser = 64;
    // At most this many (scope, user, event) keys per room; the one first seen longest ago goes first.
    static constexpr int kMaxKeysPerRoom = 512;

    static inline const QString kGlobalScope = QStringLiteral("global");
    static inline const QString kMainScope = QStringLiteral("main");

    // now: milliseconds since the epoch (the room service's clock); the system clock when empty.
    explicit MessageReadEvidence(std::function<qint64()> now = {});
    virtual ~MessageReadEvidence() = default;

    // Takes the content of one m.receipt event of a room; only m.read is read, malformed entries are skipped
    // one by one. The receipt recorded last becomes the user's latest of its scope, whatever its time.
    void record(const QString& roomId, const nlohmann::json& content);
    // Merges the library's latest-receipt state of the room (positions: event id -> index in the open
    // timeline, newest at 0). True when an entry differs from the one the last merge took.
    bool hydrate(const QString& roomId, const matrix::RoomReceipts& receipts, const QHash<QString, int>& positions);
    // Who read the message, apart from the signed-in user and the sender. Empty unless enabled is true and the
    // own user id is known. eventTimeMs: the message's origin time when it is in the open timeline.
    QList<MessageReader> readMarkers(const QString& eventId, std::optional<qint64> eventTimeMs,
        const std::optional<QString>& ownUserId, const QHash<QString, int>& positions, std::optional<bool> enabled,
        const QString& roomId, const QString& senderId, const std::optional<QString>& threadRootId) const;
    // The readers of many messages of one room at once, in their order: each answer is the one readMarkers
    // gives for that message alone, found in one pass over the room's readers.
    std::vector<QList<MessageReader>> readMarkers(const std::vector<ReadMarkerQuery>& messages,
        const std::optional<QString>& ownUserId, const QHash<QString, int>& positions, std::optional<bool> enabled,
        const QString& roomId) const;

    // Takes stored rows; malformed rows and rows seen more than 30 days ago or in the future are skipped.
    virtual void restore(const QList<ReceiptRow>& rows);
    // The receipts first seen in the last 30 days, one row per kept time, sorted by first-seen time.
    virtual ReceiptRows snapshot() const;
    // Forgets everything (the account changed).
    virtual void clear();

    // Grows with every change of what readMarkers can answer (callers keep answers while it stays).
    quint64 revision() const { return revision_; }

private:
    struct EventTimes
    {
        QString eventId;
        QList<qint64> times; // ascending, no instant twice
        std::optional<qint64> firstSeenMs;
    };
    struct Latest
    {
        QString eventId;
        qint64 ts = 0;
        bool operator==(const Latest&) const = default;
    };
    using UserEvents = std::vector<EventTimes>; // insertion order
    using ScopeHistory = QHash<QString, UserEvents>;
    using RoomHistory = QHash<QString, ScopeHistory>;
    using ScopeLatest = QHash<QString, Latest>;
    using RoomLatest = QHash<QString, ScopeLatest>;

    qint64 now() const;
    // Adds a receipt time to the history under the caps; returns the key's entry when it is kept.
    EventTimes* remember(const QString& roomId, const QString& scope, const QString& userId, const QString& eventId,
        qint64 timeMs);
    void enforceRoomCap(const QString& roomId, qint64 nowMs);
    bool mergeScope(const QString& roomId, const QString& scope, const std::map<QString, matrix::Receipt>& others,
        const QHash<QString, int>& positions);

    std::function<qint64()> now_;
    QHash<QString, RoomHistory> history_;
    QHash<QString, int> roomKeyCounts_;
    QHash<QString, RoomLatest> latest_;
    QHash<QString, RoomLatest> hydratedLatest_;
    quint64 revision_ = 0;
};

// A valid Matrix user id: "@", a non-empty local part, ":", a non-empty server name; at most 255 characters.
bool isMatrixUserId(const QString& value);

} // namespace zv
