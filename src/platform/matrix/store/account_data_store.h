#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <map>
#include <optional>

namespace zv::platform::db {
class Database;
}

namespace matrix {

// Account data: global (type -> content) and per room. Part of a MatrixStore (MatrixStore::accountData());
// writes join the store's open sync batch. Content must be a JSON object; anything else is refused.
class AccountDataStore
{
public:
    using ContentByType = std::map<QString, nlohmann::json>;

    explicit AccountDataStore(zv::platform::db::Database& db);

    bool put(const QString& type, const nlohmann::json& content);
    std::optional<nlohmann::json> get(const QString& type) const;
    ContentByType all() const;

    bool putForRoom(const QString& roomId, const QString& type, const nlohmann::json& content);
    std::optional<nlohmann::json> getForRoom(const QString& roomId, const QString& type) const;
    ContentByType allForRoom(const QString& roomId) const;
    // Every room's account data (tags, m.marked_unread ...), for building the room list at start-up.
    std::map<QString, ContentByType> allRooms() const;

private:
    zv::platform::db::Database& db_;
};

} // namespace matrix
