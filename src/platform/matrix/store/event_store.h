#pragma once

#include "platform/matrix/store/store_types.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zv::platform::db {
class Database;
class Statement;
}

namespace matrix {

class RawEventTexts;

// The timeline events of every room: raw JSON plus the columns lookups use. Each room's events have an order
// (newer events after older ones) that reads follow. Part of a MatrixStore (MatrixStore::events()); writes
// join the store's open sync batch.
// An event without a string event_id and type is refused; every other field is optional and read safely.
// Counts returned are the events stored; the rest were refused.
class EventStore
{
public:
    explicit EventStore(zv::platform::db::Database& db);

    // Adds events at the newest end of the room's timeline, in the array's order (oldest first, as a sync
    // gives them). An event already stored keeps its place and takes the new copy (a first sync may replay
    // what was stored). A Synced event carrying the unsigned.transaction_id of a stored local echo replaces
    // that echo.
    // `texts` may hold the events' text as received, which is then stored instead of a new serialisation.
    int appendEvents(const QString& roomId, const nlohmann::json& events, EventStatus status = EventStatus::Synced,
                     const RawEventTexts* texts = nullptr);
    // The same for events held elsewhere (each pointer valid for the call).
    int appendEventList(const QString& roomId, const std::vector<const nlohmann::json*>& events,
                        EventStatus status = EventStatus::Synced, const RawEventTexts* texts = nullptr);
    bool appendEvent(const QString& roomId, const nlohmann::json& event, EventStatus status = EventStatus::Synced);

    // Adds events older than everything stored for the room, newest first (as back-pagination gives them).
    // Events already stored are left as they are (the stored copy may be the decrypted one).
    int storeHistory(const QString& roomId, const nlohmann::json& events);
    bool storeHistoryEvent(const QString& roomId, const nlohmann::json& event);
    // Keeps the server's copy of an event that was read outside the room's timeline (a thread root or reply
    // paged on its own), for later lookups by id only: it takes no place in the room's timeline order, so pages
    // and history never list it. Nothing is written when the timeline holds the event. The copy is kept as given
    // (an encrypted event stays encrypted); it goes when the event is redacted or replaced, and with its room.
    bool storeDetachedEvent(const QString& roomId, const nlohmann::json& event);
    // The same for many events in one write; the number kept.
    int storeDetachedEvents(const QString& roomId, const std::vector<nlohmann::json>& events);

    // Replaces the stored event `eventId` with a new copy in the same place (after a redaction, or a local echo
    // that got its server id). When the copy's id differs and that id is stored too, the copy lands there and
    // the old entry goes. `status` absent keeps the stored status. False when `eventId` is not stored or the
    // copy is refused: an encrypted event (m.room.encrypted) is only ever replaced by an encrypted one, its
    // redacted form included, so that no clear copy takes the place of a ciphertext.
    bool replaceEvent(const QString& roomId, const QString& eventId, const nlohmann::json& event,
                      std::optional<EventStatus> status = std::nullopt);
    bool removeEvent(const QString& roomId, const QString& eventId);

    // Newest first: skips `offset` events from the newest and returns at most `limit`.
    std::vector<StoredEvent> page(const QString& roomId, int offset, int limit) const;
    // Which events a reader wants parsed: it sees each event's columns (its `event` still null) and its stored text;
    // the events it refuses come with a null `event`.
    using RawFilter = std::function<bool(const StoredEvent&, std::string_view json)>;
    // Newest first, the events older than the one at `before` (a StoredEvent::position; none: from the newest), at
    // most `limit`, with their positions, parsed as `wanted` says (all when it is empty). Unlike an offset, a
    // position stays valid while new events arrive, and a long walk through a room costs no more per page than its
    // first page. Made for walks through a whole room, each row carries only the type, relation type, origin time,
    // status and position besides the parsed event (which holds the rest).
    std::vector<StoredEvent> pageBefore(const QString& roomId, std::optional<qint64> before, int limit,
                                        const RawFilter& wanted = {}) const;
    // The `count` newest events, newest first.
    std::vector<StoredEvent> latest(const QString& roomId, int count) const;
    // The newest of the room's `scanLimit` newest events whose type is one of `types` and that `accept` takes
    // (every one when it is empty); only the JSON of those offered to `accept` is read.
    std::optional<StoredEvent> newestOfTypes(const QString& roomId, const QSet<QString>& types, int scanLimit,
                                             const std::function<bool(const StoredEvent&)>& accept = {}) const;
    // The time (origin_server_ts) of the newest of the room's `scanLimit` newest events that `accept` takes by
    // its type and relation type; read from the columns alone, no JSON.
    using TypeFilter = std::function<bool(const QString& type, const QString& relationType)>;
    std::optional<qint64> newestTime(const QString& roomId, int scanLimit, const TypeFilter& accept) const;
    // The newest of those events with its columns (id, type, relation type, origin time, status;
    // StoredEvent::event stays null) and the text the store keeps, unparsed.
    std::optional<std::pair<StoredEvent, std::string>> newestText(const QString& roomId, int scanLimit,
                                                                  const TypeFilter& accept) const;
    // The timeline's copy, else the detached copy (storeDetachedEvent).
    std::optional<StoredEvent> event(const QString& roomId, const QString& eventId) const;
    std::optional<StoredEvent> eventByTransactionId(const QString& roomId, const QString& transactionId) const;
    // Events relating to `targetId` (reactions, edits, references, thread replies), oldest first; only those
    // of `relationType` unless it is empty.
    std::vector<StoredEvent> relatedEvents(const QString& roomId, const QString& targetId,
                                           const QString& relationType = {}) const;
    // Replies in the thread of `rootId`, newest first, paged like page().
    std::vector<StoredEvent> threadEvents(const QString& roomId, const QString& rootId, int offset, int limit) const;

private:
    // Rows of kEventColumns.
    std::vector<StoredEvent> readEvents(zv::platform::db::Statement& statement, const RawFilter& wanted = {}) const;

    zv::platform::db::Database& db_;
};

} // namespace matrix
