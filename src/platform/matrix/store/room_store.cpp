#include "platform/matrix/store/room_store.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/store/raw_event_texts.h"
#include "platform/matrix/store/store_json.h"
#include "platform/matrix/store/write_scope.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

using zv::platform::db::Database;
using zv::platform::db::Statement;

template <class T>
void bindOptional(Statement& statement, int index, const std::optional<T>& value)
{
    if (value)
        statement.bind(index, *value);
    else
        statement.bind(index, nullptr);
}

std::optional<qint64> optionalColumn(const Statement& statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return statement.columnInt64(column);
}

RoomRecord readRoom(const Statement& row)
{
    RoomRecord room;
    room.roomId = row.columnText(0);
    room.membership = membershipFromString(row.columnText(1)).value_or(Membership::Leave);
    room.joinedMemberCount = optionalColumn(row, 2);
    room.invitedMemberCount = optionalColumn(row, 3);
    room.heroes = zv::platform::json::toQStringList(store_json::parse(row.columnString(4), nlohmann::json::array()));
    room.notificationCount = row.columnInt64(5);
    room.highlightCount = row.columnInt64(6);
    room.prevBatch = row.columnText(7);
    return room;
}

const auto kPutStateSql = u"INSERT OR REPLACE INTO room_state (room_id, type, state_key, json) VALUES (?1, ?2, ?3, ?4)"_s;
const auto kPutInviteStateSql =
    u"INSERT OR REPLACE INTO invite_state (room_id, type, state_key, json) VALUES (?1, ?2, ?3, ?4)"_s;

const auto kRoomColumns = u"room_id, membership, joined_member_count, invited_member_count, heroes, "
                          u"notification_count, highlight_count, prev_batch"_s;

} // namespace

RoomStore::RoomStore(Database& db)
    : db_(db)
{
}

bool RoomStore::update(const RoomUpdate& update)
{
    if (update.roomId.isEmpty())
        return false;
    // Absent fields are bound as NULL and keep the stored value; a new room takes the column defaults.
    auto statement = db_.prepare(uR"sql(
INSERT INTO rooms (room_id, membership, joined_member_count, invited_member_count, heroes,
                   notification_count, highlight_count, prev_batch)
VALUES (?1, ?2, ?3, ?4, coalesce(?5, '[]'), coalesce(?6, 0), coalesce(?7, 0), coalesce(?8, ''))
ON CONFLICT (room_id) DO UPDATE SET
    membership = excluded.membership,
    joined_member_count = coalesce(?3, joined_member_count),
    invited_member_count = coalesce(?4, invited_member_count),
    heroes = coalesce(?5, heroes),
    notification_count = coalesce(?6, notification_count),
    highlight_count = coalesce(?7, highlight_count),
    prev_batch = coalesce(?8, prev_batch))sql"_s);
    statement.bind(1, update.roomId).bind(2, toString(update.membership));
    bindOptional(statement, 3, update.joinedMemberCount);
    bindOptional(statement, 4, update.invitedMemberCount);
    if (update.heroes)
        statement.bind(5, store_json::dump(zv::platform::json::toJsonArray(*update.heroes)));
    else
        statement.bind(5, nullptr);
    bindOptional(statement, 6, update.notificationCount);
    bindOptional(statement, 7, update.highlightCount);
    bindOptional(statement, 8, update.prevBatch);
    statement.step();
    return true;
}

bool RoomStore::setPrevBatch(const QString& roomId, const QString& token)
{
    db_.prepare(u"UPDATE rooms SET prev_batch = ?2 WHERE room_id = ?1"_s).bind(1, roomId).bind(2, token).step();
    return db_.changes() > 0;
}

std::optional<RoomRecord> RoomStore::room(const QString& roomId) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM rooms WHERE room_id = ?1"_s.arg(kRoomColumns));
    statement.bind(1, roomId);
    if (!statement.step())
        return std::nullopt;
    return readRoom(statement);
}

std::vector<RoomRecord> RoomStore::rooms() const
{
    auto statement = db_.prepare(u"SELECT %1 FROM rooms ORDER BY position"_s.arg(kRoomColumns));
    std::vector<RoomRecord> rooms;
    while (statement.step())
        rooms.push_back(readRoom(statement));
    return rooms;
}

bool RoomStore::putStateInto(const QString& insertSql, const QString& roomId, const nlohmann::json& event)
{
    const auto type = store_json::nonEmptyString(event, "type");
    const auto stateKey = zv::platform::json::optString(event, "state_key"); // "" is the usual key
    if (roomId.isEmpty() || !type || !stateKey)
        return false;
    auto statement = db_.prepare(insertSql);
    statement.bind(1, roomId).bind(2, *type).bind(3, *stateKey).bind(4, store_json::dump(event));
    statement.step();
    return true;
}

bool RoomStore::putState(const QString& roomId, const nlohmann::json& event)
{
    return putStateInto(kPutStateSql, roomId, event);
}

int RoomStore::putStates(const QString& roomId, const nlohmann::json& events, const RawEventTexts* texts)
{
    if (!events.is_array() || roomId.isEmpty())
        return 0;
    // One statement for the whole array, and the columns straight from the JSON's UTF-8: a sync brings the
    // state of many rooms at once.
    WriteScope transaction(db_);
    auto insert = db_.prepare(kPutStateSql);
    const std::string room = roomId.toStdString();
    std::string text;
    int stored = 0;
    for (const auto& event : events) {
        const auto* type = zv::platform::json::findMember(event, "type");
        const auto* stateKey = zv::platform::json::findMember(event, "state_key"); // "" is the usual key
        if (!type || !type->is_string() || type->get_ref<const std::string&>().empty() || !stateKey
            || !stateKey->is_string())
            continue;
        const auto raw = texts ? texts->text(event) : std::string_view();
        if (raw.empty())
            text = store_json::dump(event);
        else
            text.assign(raw);
        insert.bind(1, room)
            .bind(2, type->get_ref<const std::string&>())
            .bind(3, stateKey->get_ref<const std::string&>())
            .bind(4, text);
        insert.step();
        insert.reset();
        ++stored;
    }
    transaction.commit();
    return stored;
}

std::vector<StateEvent> RoomStore::readStates(const QString& sql, const QString& first, const QString& second) const
{
    auto statement = db_.prepare(sql);
    statement.bind(1, first);
    if (!second.isNull())
        statement.bind(2, second);
    std::vector<StateEvent> states;
    while (statement.step()) {
        states.push_back({statement.columnText(0), statement.columnText(1), statement.columnText(2),
                          store_json::parse(statement.columnString(3))});
    }
    return states;
}

std::optional<StateEvent> RoomStore::state(const QString& roomId, const QString& type, const QString& stateKey) const
{
    auto text = stateText(roomId, type, stateKey);
    if (!text)
        return std::nullopt;
    return StateEvent{roomId, type, stateKey, store_json::parse(*text)};
}

std::optional<std::string> RoomStore::stateText(const QString& roomId, const QString& type,
                                                const QString& stateKey) const
{
    auto statement = db_.prepare(u"SELECT json FROM room_state WHERE room_id = ?1 AND type = ?2 AND state_key = ?3"_s);
    statement.bind(1, roomId).bind(2, type).bind(3, stateKey);
    if (!statement.step())
        return std::nullopt;
    return statement.columnString(0);
}

std::vector<StateEvent> RoomStore::statesOfType(const QString& roomId, const QString& type) const
{
    return readStates(u"SELECT room_id, type, state_key, json FROM room_state WHERE room_id = ?1 AND type = ?2"_s,
                      roomId, type);
}

std::vector<StateText> RoomStore::stateTextsOfType(const QString& roomId, const QString& type) const
{
    auto statement = db_.prepare(u"SELECT state_key, json FROM room_state WHERE room_id = ?1 AND type = ?2"_s);
    statement.bind(1, roomId).bind(2, type);
    std::vector<StateText> states;
    while (statement.step())
        states.push_back({roomId, type, statement.columnText(0), statement.columnString(1)});
    return states;
}

std::vector<StateEvent> RoomStore::roomState(const QString& roomId) const
{
    return readStates(u"SELECT room_id, type, state_key, json FROM room_state WHERE room_id = ?1"_s, roomId);
}

std::optional<StateEvent> RoomStore::stateById(const QString& roomId, const QString& eventId) const
{
    // Text that is not JSON (an altered file) has no id rather than failing the query.
    auto states = readStates(u"SELECT room_id, type, state_key, json FROM room_state WHERE room_id = ?1 AND "
                             u"CASE WHEN json_valid(json) THEN json_extract(json, '$.event_id') END = ?2"_s,
                             roomId, eventId);
    if (states.empty())
        return std::nullopt;
    return std::move(states.front());
}

std::vector<StateEvent> RoomStore::statesOfTypes(const QStringList& types) const
{
    std::vector<StateEvent> states;
    for (auto& text : stateTextsOfTypes(types))
        states.push_back({std::move(text.roomId), std::move(text.type), std::move(text.stateKey),
                          store_json::parse(text.json)});
    return states;
}

std::vector<StateText> RoomStore::stateTextsOfTypes(const QStringList& types) const
{
    std::vector<StateText> states;
    auto statement = db_.prepare(u"SELECT room_id, state_key, json FROM room_state WHERE type = ?1"_s);
    for (const auto& type : types) {
        statement.bind(1, type);
        while (statement.step()) {
            states.push_back({statement.columnText(0), type, statement.columnText(1), statement.columnString(2)});
        }
        statement.reset();
    }
    return states;
}

int RoomStore::setInviteState(const QString& roomId, const nlohmann::json& events)
{
    WriteScope transaction(db_);
    clearInviteState(roomId);
    int stored = 0;
    if (events.is_array()) {
        for (const auto& event : events)
            stored += putStateInto(kPutInviteStateSql, roomId, event) ? 1 : 0;
    }
    transaction.commit();
    return stored;
}

void RoomStore::clearInviteState(const QString& roomId)
{
    db_.prepare(u"DELETE FROM invite_state WHERE room_id = ?1"_s).bind(1, roomId).step();
}

std::vector<StateEvent> RoomStore::inviteState(const QString& roomId) const
{
    return readStates(u"SELECT room_id, type, state_key, json FROM invite_state WHERE room_id = ?1"_s, roomId);
}

void RoomStore::markStateTypeLoaded(const QString& roomId, const QString& type)
{
    db_.prepare(u"INSERT OR IGNORE INTO loaded_state_types (room_id, type) VALUES (?1, ?2)"_s)
        .bind(1, roomId)
        .bind(2, type)
        .step();
}

bool RoomStore::isStateTypeLoaded(const QString& roomId, const QString& type) const
{
    auto statement = db_.prepare(u"SELECT 1 FROM loaded_state_types WHERE room_id = ?1 AND type = ?2"_s);
    statement.bind(1, roomId).bind(2, type);
    return statement.step();
}

std::vector<std::pair<QString, qint64>> RoomStore::lastEventRefreshes() const
{
    auto statement = db_.prepare(u"SELECT room_id, since_ts FROM last_event_refreshes"_s);
    std::vector<std::pair<QString, qint64>> rooms;
    while (statement.step())
        rooms.emplace_back(statement.columnText(0), statement.columnInt64(1));
    return rooms;
}

void RoomStore::clearLastEventRefresh(const QString& roomId)
{
    db_.prepare(u"DELETE FROM last_event_refreshes WHERE room_id = ?1"_s).bind(1, roomId).step();
}

} // namespace matrix
