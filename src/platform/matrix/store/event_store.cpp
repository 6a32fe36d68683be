#include "platform/matrix/store/event_store.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/store/raw_event_texts.h"
#include "platform/matrix/store/store_json.h"
#include "platform/matrix/store/write_scope.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

using zv::platform::db::Database;
using zv::platform::db::Statement;
namespace json = zv::platform::json;

// The columns of an event, read from its JSON; nothing when the event lacks its id or type. Kept as the UTF-8
// the JSON holds: they go straight into SQLite.
struct EventColumns
{
    const std::string* eventId = nullptr;
    const std::string* type = nullptr;
    const std::string* sender = nullptr;
    qint64 originServerTs = 0;
    const std::string* stateKey = nullptr;
    const std::string* relationType = nullptr;
    const std::string* relationTarget = nullptr;
    const std::string* threadRoot = nullptr;
    const std::string* transactionId = nullptr;
};

// The member when it is a string (a non-empty one unless `allowEmpty`), pointing into `object`.
const std::string* stringMember(const nlohmann::json& object, std::string_view key, bool allowEmpty = false)
{
    const auto* member = json::findMember(object, key);
    if (!member || !member->is_string())
        return nullptr;
    const auto& text = member->get_ref<const std::string&>();
    return allowEmpty || !text.empty() ? &text : nullptr;
}

std::optional<EventColumns> columnsOf(const nlohmann::json& event)
{
    const auto* eventId = stringMember(event, "event_id");
    const auto* type = stringMember(event, "type");
    if (!eventId || !type)
        return std::nullopt;
    EventColumns columns;
    columns.eventId = eventId;
    columns.type = type;
    columns.sender = stringMember(event, "sender", true);
    columns.originServerTs = json::optInt64(event, "origin_server_ts").value_or(0);
    columns.stateKey = stringMember(event, "state_key", true);
    if (const auto* content = store_json::objectMember(event, "content")) {
        if (const auto* relation = store_json::objectMember(*content, "m.relates_to")) {
            columns.relationType = stringMember(*relation, "rel_type");
            columns.relationTarget = stringMember(*relation, "event_id");
            if (columns.relationType && *columns.relationType == "m.thread")
                columns.threadRoot = columns.relationTarget;
        }
    }
    if (const auto* unsignedData = store_json::objectMember(event, "unsigned"))
        columns.transactionId = stringMember(*unsignedData, "transaction_id");
    return columns;
}

void bindOptional(Statement& statement, int index, const std::string* value)
{
    if (value)
        statement.bind(index, *value);
    else
        statement.bind(index, nullptr);
}

// Binds ?1 to ?12 in the order of kEventColumns. The event's text is `text` when given (the event as it was
// received), else its serialisation; `buffer` holds it meanwhile.
void bindEvent(Statement& statement, const std::string& roomId, const EventColumns& columns, EventStatus status,
               const nlohmann::json& event, std::string_view text, std::string& buffer)
{
    static const std::string noSender;
    statement.bind(1, roomId).bind(2, *columns.eventId).bind(3, *columns.type);
    statement.bind(4, columns.sender ? *columns.sender : noSender);
    statement.bind(5, columns.originServerTs);
    bindOptional(statement, 6, columns.stateKey);
    bindOptional(statement, 7, columns.relationType);
    bindOptional(statement, 8, columns.relationTarget);
    bindOptional(statement, 9, columns.threadRoot);
    bindOptional(statement, 10, columns.transactionId);
    if (text.empty())
        buffer = store_json::dump(event);
    else
        buffer.assign(text);
    statement.bind(11, static_cast<int>(status)).bind(12, buffer);
}

const std::string kEncryptedType = "m.room.encrypted";

const auto kEventColumns = u"room_id, event_id, type, sender, origin_server_ts, state_key, rel_type, rel_target, "
                           u"thread_root, txn_id, status, json"_s;

const auto kAppendSql = uR"sql(
INSERT INTO events (room_id, event_id, type, sender, origin_server_ts, state_key, rel_type, rel_target,
                    thread_root, txn_id, status, json)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)
ON CONFLICT (room_id, event_id) DO UPDATE SET
    type = excluded.type, sender = excluded.sender, origin_server_ts = excluded.origin_server_ts,
    state_key = excluded.state_key, rel_type = excluded.rel_type, rel_target = excluded.rel_target,
    thread_root = excluded.thread_root, txn_id = excluded.txn_id, status = excluded.status, json = excluded.json)sql"_s;

const auto kReplaceEchoSql = u"DELETE FROM events WHERE room_id = ?1 AND txn_id = ?2 AND event_id <> ?3 AND status <> ?4"_s;

const auto kHistorySql = uR"sql(
INSERT INTO events (room_id, event_id, type, sender, origin_server_ts, state_key, rel_type, rel_target,
                    thread_root, txn_id, status, json, position)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
ON CONFLICT (room_id, event_id) DO NOTHING)sql"_s;

EventStatus statusFrom(qint64 value)
{
    switch (value) {
    case -1:
        return EventStatus::Error;
    case 0:
        return EventStatus::Sending;
    case 1:
        return EventStatus::Sent;
    default:
        return EventStatus::Synced;
    }
}

std::optional<qint64> positionOf(Database& db, const QString& roomId, const QString& eventId)
{
    auto statement = db.prepare(u"SELECT position FROM events WHERE room_id = ?1 AND event_id = ?2"_s);
    statement.bind(1, roomId).bind(2, eventId);
    if (!statement.step())
        return std::nullopt;
    return statement.columnInt64(0);
}

} // namespace

EventStore::EventStore(Database& db)
    : db_(db)
{
}

int EventStore::appendEvents(const QString& roomId, const nlohmann::json& events, EventStatus status,
                             const RawEventTexts* texts)
{
    if (!events.is_array())
        return 0;
    std::vector<const nlohmann::json*> list;
    list.reserve(events.size());
    for (const auto& event : events)
        list.push_back(&event);
    return appendEventList(roomId, list, status, texts);
}

int EventStore::appendEventList(const QString& roomId, const std::vector<const nlohmann::json*>& events,
                                EventStatus status, const RawEventTexts* texts)
{
    if (roomId.isEmpty())
        return 0;
    WriteScope transaction(db_);
    auto insert = db_.prepare(kAppendSql);
    const std::string room = roomId.toStdString();
    std::string text;
    int stored = 0;
    for (const auto* pointer : events) {
        const auto& event = *pointer;
        const auto columns = columnsOf(event);
        if (!columns)
            continue;
        if (status == EventStatus::Synced && columns->transactionId) {
            db_.prepare(kReplaceEchoSql)
                .bind(1, room)
                .bind(2, *columns->transactionId)
                .bind(3, *columns->eventId)
                .bind(4, static_cast<int>(EventStatus::Synced))
                .step();
        }
        bindEvent(insert, room, *columns, status, event, texts ? texts->text(event) : std::string_view(), text);
        insert.step();
        insert.reset();
        ++stored;
    }
    transaction.commit();
    return stored;
}

bool EventStore::appendEvent(const QString& roomId, const nlohmann::json& event, EventStatus status)
{
    if (!event.is_object())
        return false;
    return appendEvents(roomId, nlohmann::json::array({event}), status) == 1;
}

int EventStore::storeHistory(const QString& roomId, const nlohmann::json& events)
{
    if (roomId.isEmpty() || !events.is_array())
        return 0;
    WriteScope transaction(db_);
    auto oldest = db_.prepare(u"SELECT coalesce(min(position), 1) FROM events"_s);
    oldest.step();
    qint64 position = oldest.columnInt64(0);
    auto insert = db_.prepare(kHistorySql);
    const std::string room = roomId.toStdString();
    std::string text;
    int stored = 0;
    for (const auto& event : events) {
        const auto columns = columnsOf(event);
        if (!columns)
            continue;
        bindEvent(insert, room, *columns, EventStatus::Synced, event, {}, text);
        insert.bind(13, position - 1);
        insert.step();
        insert.reset();
        if (db_.changes() > 0) {
            --position;
            ++stored;
        }
    }
    transaction.commit();
    return stored;
}

bool EventStore::storeHistoryEvent(const QString& roomId, const nlohmann::json& event)
{
    if (!event.is_object())
        return false;
    return storeHistory(roomId, nlohmann::json::array({event})) == 1;
}

bool EventStore::storeDetachedEvent(const QString& roomId, const nlohmann::json& event)
{
    if (!event.is_object())
        return false;
    return storeDetachedEvents(roomId, std::vector<nlohmann::json>{event}) == 1;
}

int EventStore::storeDetachedEvents(const QString& roomId, const std::vector<nlohmann::json>& events)
{
    if (roomId.isEmpty() || events.empty())
        return 0;
    WriteScope transaction(db_);
    auto insert = db_.prepare(uR"sql(
INSERT OR REPLACE INTO detached_events (room_id, event_id, type, sender, origin_server_ts, state_key, rel_type,
                                        rel_target, thread_root, txn_id, status, json)
SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12
WHERE NOT EXISTS (SELECT 1 FROM events WHERE room_id = ?1 AND event_id = ?2))sql"_s);
    const std::string room = roomId.toStdString();
    std::string text;
    int stored = 0;
    for (const auto& event : events) {
        if (!event.is_object())
            continue;
        const auto columns = columnsOf(event);
        if (!columns)
            continue;
        bindEvent(insert, room, *columns, EventStatus::Synced, event, {}, text);
        insert.step();
        insert.reset();
        if (db_.changes() > 0)
            ++stored;
    }
    transaction.commit();
    return stored;
}

bool EventStore::replaceEvent(const QString& roomId, const QString& eventId, const nlohmann::json& event,
                              std::optional<EventStatus> status)
{
    const auto columns = columnsOf(event);
    if (!columns)
        return false;
    WriteScope transaction(db_);
    // A detached copy never outlives a redaction or a newer copy of its event.
    db_.prepare(u"DELETE FROM detached_events WHERE room_id = ?1 AND event_id = ?2"_s)
        .bind(1, roomId)
        .bind(2, eventId)
        .step();
    auto stored = db_.prepare(u"SELECT position, status, type FROM events WHERE room_id = ?1 AND event_id = ?2"_s);
    stored.bind(1, roomId).bind(2, eventId);
    if (!stored.step()) {
        transaction.commit();
        return false;
    }
    if (stored.columnString(2) == kEncryptedType && *columns->type != kEncryptedType)
        return false;
    qint64 target = stored.columnInt64(0);
    const EventStatus newStatus = status.value_or(statusFrom(stored.columnInt64(1)));
    const QString newId = QString::fromStdString(*columns->eventId);
    if (newId != eventId) {
        if (const auto other = positionOf(db_, roomId, newId)) {
            db_.prepare(u"DELETE FROM events WHERE position = ?1"_s).bind(1, target).step();
            target = *other;
        }
    }
    auto update = db_.prepare(uR"sql(
UPDATE events SET room_id = ?1, event_id = ?2, type = ?3, sender = ?4, origin_server_ts = ?5, state_key = ?6,
    rel_type = ?7, rel_target = ?8, thread_root = ?9, txn_id = ?10, status = ?11, json = ?12
WHERE position = ?13)sql"_s);
    std::string text;
    bindEvent(update, roomId.toStdString(), *columns, newStatus, event, {}, text);
    update.bind(13, target).step();
    transaction.commit();
    return true;
}

bool EventStore::removeEvent(const QString& roomId, const QString& eventId)
{
    db_.prepare(u"DELETE FROM events WHERE room_id = ?1 AND event_id = ?2"_s).bind(1, roomId).bind(2, eventId).step();
    return db_.changes() > 0;
}

std::vector<StoredEvent> EventStore::readEvents(Statement& statement, const RawFilter& wanted) const
{
    std::vector<StoredEvent> events;
    while (statement.step()) {
        StoredEvent stored;
        stored.roomId = statement.columnText(0);
        stored.eventId = statement.columnText(1);
        stored.type = statement.columnText(2);
        stored.sender = statement.columnText(3);
        stored.originServerTs = statement.columnInt64(4);
        if (!statement.isNull(5))
            stored.stateKey = statement.columnText(5);
        stored.relationType = statement.columnText(6);
        stored.relationTarget = statement.columnText(7);
        stored.threadRoot = statement.columnText(8);
        stored.transactionId = statement.columnText(9);
        stored.status = statusFrom(statement.columnInt64(10));
        const std::string_view text = statement.columnView(11);
        if (!wanted || wanted(stored, text))
            stored.event = store_json::parse(text);
        events.push_back(std::move(stored));
    }
    return events;
}

std::vector<StoredEvent> EventStore::page(const QString& roomId, int offset, int limit) const
{
    if (limit <= 0)
        return {};
    auto statement = db_.prepare(
        u"SELECT %1 FROM events WHERE room_id = ?1 ORDER BY position DESC LIMIT ?2 OFFSET ?3"_s.arg(kEventColumns));
    statement.bind(1, roomId).bind(2, limit).bind(3, std::max(offset, 0));
    return readEvents(statement);
}

std::vector<StoredEvent> EventStore::pageBefore(const QString& roomId, std::optional<qint64> before, int limit,
                                                const RawFilter& wanted) const
{
    if (limit <= 0)
        return {};
    auto statement = db_.prepare(u"SELECT type, rel_type, origin_server_ts, status, json, position FROM events "
                                 u"WHERE room_id = ?1 AND position < ?3 ORDER BY position DESC LIMIT ?2"_s);
    statement.bind(1, roomId).bind(2, limit).bind(3, before.value_or(std::numeric_limits<qint64>::max()));
    // A room has few event and relation types: each is made a QString once per page and shared by its rows.
    std::vector<std::pair<std::string, QString>> names;
    const auto nameOf = [&names](std::string_view raw) {
        for (const auto& [bytes, name] : names) {
            if (bytes == raw)
                return name;
        }
        names.emplace_back(std::string(raw), QString::fromUtf8(raw.data(), qsizetype(raw.size())));
        return names.back().second;
    };
    std::vector<StoredEvent> events;
    events.reserve(size_t(limit));
    while (statement.step()) {
        StoredEvent stored;
        stored.type = nameOf(statement.columnView(0));
        stored.relationType = nameOf(statement.columnView(1));
        stored.originServerTs = statement.columnInt64(2);
        stored.status = statusFrom(statement.columnInt64(3));
        stored.position = statement.columnInt64(5);
        const std::string_view text = statement.columnView(4);
        if (!wanted || wanted(stored, text))
            stored.event = store_json::parse(text);
        events.push_back(std::move(stored));
    }
    return events;
}

std::vector<StoredEvent> EventStore::latest(const QString& roomId, int count) const
{
    return page(roomId, 0, count);
}

std::optional<StoredEvent> EventStore::newestOfTypes(const QString& roomId, const QSet<QString>& types,
                                                     int scanLimit,
                                                     const std::function<bool(const StoredEvent&)>& accept) const
{
    if (scanLimit <= 0 || types.isEmpty())
        return std::nullopt;
    // Rows come one step at a time: the scan stops at the first match, and no JSON is parsed on the way.
    auto scan = db_.prepare(u"SELECT position, type FROM events WHERE room_id = ?1 ORDER BY position DESC LIMIT ?2"_s);
    scan.bind(1, roomId).bind(2, scanLimit);
    while (scan.step()) {
        if (!types.contains(scan.columnText(1)))
            continue;
        auto statement = db_.prepare(u"SELECT %1 FROM events WHERE position = ?1"_s.arg(kEventColumns));
        statement.bind(1, scan.columnInt64(0));
        auto events = readEvents(statement);
        if (events.empty())
            return std::nullopt;
        if (accept && !accept(events.front()))
            continue;
        return std::move(events.front());
    }
    return std::nullopt;
}

std::optional<qint64> EventStore::newestTime(const QString& roomId, int scanLimit, const TypeFilter& accept) const
{
    if (scanLimit <= 0)
        return std::nullopt;
    auto scan = db_.prepare(
        u"SELECT type, rel_type, origin_server_ts FROM events WHERE room_id = ?1 ORDER BY position DESC LIMIT ?2"_s);
    scan.bind(1, roomId).bind(2, scanLimit);
    while (scan.step()) {
        if (accept(scan.columnText(0), scan.columnText(1)))
            return scan.columnInt64(2);
    }
    return std::nullopt;
}

std::optional<std::pair<StoredEvent, std::string>> EventStore::newestText(const QString& roomId, int scanLimit,
                                                                          const TypeFilter& accept) const
{
    if (scanLimit <= 0)
        return std::nullopt;
    auto scan = db_.prepare(u"SELECT type, rel_type, origin_server_ts, status, json, event_id FROM events "
                            u"WHERE room_id = ?1 ORDER BY position DESC LIMIT ?2"_s);
    scan.bind(1, roomId).bind(2, scanLimit);
    while (scan.step()) {
        StoredEvent stored;
        stored.type = scan.columnText(0);
        stored.relationType = scan.columnText(1);
        if (!accept(stored.type, stored.relationType))
            continue;
        stored.roomId = roomId;
        stored.originServerTs = scan.columnInt64(2);
        stored.status = statusFrom(scan.columnInt64(3));
        stored.eventId = scan.columnText(5);
        return std::pair<StoredEvent, std::string>(std::move(stored), scan.columnString(4));
    }
    return std::nullopt;
}

std::optional<StoredEvent> EventStore::event(const QString& roomId, const QString& eventId) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM events WHERE room_id = ?1 AND event_id = ?2"_s.arg(kEventColumns));
    statement.bind(1, roomId).bind(2, eventId);
    auto events = readEvents(statement);
    if (events.empty()) {
        auto detached = db_.prepare(
            u"SELECT %1 FROM detached_events WHERE room_id = ?1 AND event_id = ?2"_s.arg(kEventColumns));
        detached.bind(1, roomId).bind(2, eventId);
        events = readEvents(detached);
    }
    if (events.empty())
        return std::nullopt;
    return std::move(events.front());
}

std::optional<StoredEvent> EventStore::eventByTransactionId(const QString& roomId, const QString& transactionId) const
{
    auto statement = db_.prepare(
        u"SELECT %1 FROM events WHERE room_id = ?1 AND txn_id = ?2 ORDER BY position DESC LIMIT 1"_s.arg(kEventColumns));
    statement.bind(1, roomId).bind(2, transactionId);
    auto events = readEvents(statement);
    if (events.empty())
        return std::nullopt;
    return std::move(events.front());
}

std::vector<StoredEvent> EventStore::relatedEvents(const QString& roomId, const QString& targetId,
                                                   const QString& relationType) const
{
    if (relationType.isEmpty()) {
        auto statement = db_.prepare(
            u"SELECT %1 FROM events WHERE room_id = ?1 AND rel_target = ?2 ORDER BY position"_s.arg(kEventColumns));
        statement.bind(1, roomId).bind(2, targetId);
        return readEvents(statement);
    }
    auto statement = db_.prepare(
        u"SELECT %1 FROM events WHERE room_id = ?1 AND rel_target = ?2 AND rel_type = ?3 ORDER BY position"_s.arg(
            kEventColumns));
    statement.bind(1, roomId).bind(2, targetId).bind(3, relationType);
    return readEvents(statement);
}

std::vector<StoredEvent> EventStore::threadEvents(const QString& roomId, const QString& rootId, int offset,
                                                  int limit) const
{
    if (limit <= 0)
        return {};
    auto statement = db_.prepare(
        u"SELECT %1 FROM events WHERE room_id = ?1 AND thread_root = ?2 ORDER BY position DESC LIMIT ?3 OFFSET ?4"_s.arg(
            kEventColumns));
    statement.bind(1, roomId).bind(2, rootId).bind(3, limit).bind(4, std::max(offset, 0));
    return readEvents(statement);
}

} // namespace matrix
