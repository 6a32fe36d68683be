#include "platform/matrix/store/account_data_store.h"

#include "platform/db/database.h"
#include "platform/matrix/store/store_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

AccountDataStore::AccountDataStore(zv::platform::db::Database& db)
    : db_(db)
{
}

bool AccountDataStore::put(const QString& type, const nlohmann::json& content)
{
    if (type.isEmpty() || !content.is_object())
        return false;
    db_.prepare(u"INSERT OR REPLACE INTO account_data (type, content) VALUES (?1, ?2)"_s)
        .bind(1, type)
        .bind(2, store_json::dump(content))
        .step();
    return true;
}

std::optional<nlohmann::json> AccountDataStore::get(const QString& type) const
{
    auto statement = db_.prepare(u"SELECT content FROM account_data WHERE type = ?1"_s);
    statement.bind(1, type);
    if (!statement.step())
        return std::nullopt;
    return store_json::parse(statement.columnString(0));
}

AccountDataStore::ContentByType AccountDataStore::all() const
{
    auto statement = db_.prepare(u"SELECT type, content FROM account_data"_s);
    ContentByType all;
    while (statement.step())
        all.emplace(statement.columnText(0), store_json::parse(statement.columnString(1)));
    return all;
}

bool AccountDataStore::putForRoom(const QString& roomId, const QString& type, const nlohmann::json& content)
{
    if (roomId.isEmpty() || type.isEmpty() || !content.is_object())
        return false;
    db_.prepare(u"INSERT OR REPLACE INTO room_account_data (room_id, type, content) VALUES (?1, ?2, ?3)"_s)
        .bind(1, roomId)
        .bind(2, type)
        .bind(3, store_json::dump(content))
        .step();
    return true;
}

std::optional<nlohmann::json> AccountDataStore::getForRoom(const QString& roomId, const QString& type) const
{
    auto statement = db_.prepare(u"SELECT content FROM room_account_data WHERE room_id = ?1 AND type = ?2"_s);
    statement.bind(1, roomId).bind(2, type);
    if (!statement.step())
        return std::nullopt;
    return store_json::parse(statement.columnString(0));
}

AccountDataStore::ContentByType AccountDataStore::allForRoom(const QString& roomId) const
{
    auto statement = db_.prepare(u"SELECT type, content FROM room_account_data WHERE room_id = ?1"_s);
    statement.bind(1, roomId);
    ContentByType all;
    while (statement.step())
        all.emplace(statement.columnText(0), store_json::parse(statement.columnString(1)));
    return all;
}

std::map<QString, AccountDataStore::ContentByType> AccountDataStore::allRooms() const
{
    auto statement = db_.prepare(u"SELECT room_id, type, content FROM room_account_data"_s);
    std::map<QString, ContentByType> all;
    while (statement.step())
        all[statement.columnText(0)].emplace(statement.columnText(1), store_json::parse(statement.columnString(2)));
    return all;
}

} // namespace matrix
