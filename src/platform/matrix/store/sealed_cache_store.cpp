#include "platform/matrix/store/sealed_cache_store.h"

#include "platform/db/database.h"
#include "platform/matrix/store/secret_box.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// The associated data of one value: its room and name, so that a value does not open in another row.
QByteArray purposeOf(const QString& roomId, const QString& name)
{
    return QByteArray::fromStdString(
        nlohmann::json::array({"zv.matrix.store/sealed_cache", roomId.toStdString(), name.toStdString()}).dump());
}

} // namespace

SealedCacheStore::SealedCacheStore(zv::platform::db::Database& db, const SecretBox& secrets)
    : db_(db)
    , secrets_(secrets)
{
}

std::optional<QByteArray> SealedCacheStore::read(const QString& roomId, const QString& name) const
{
    auto statement = db_.prepare(u"SELECT value FROM sealed_cache WHERE room_id = ?1 AND name = ?2"_s);
    statement.bind(1, roomId).bind(2, name);
    if (!statement.step())
        return std::nullopt;
    return secrets_.open(statement.columnBlob(0), purposeOf(roomId, name));
}

void SealedCacheStore::write(const QString& roomId, const QString& name, QByteArrayView value)
{
    if (roomId.isEmpty() || name.isEmpty())
        return;
    db_.prepare(u"INSERT OR REPLACE INTO sealed_cache (room_id, name, value) VALUES (?1, ?2, ?3)"_s)
        .bind(1, roomId)
        .bind(2, name)
        .bind(3, secrets_.seal(value, purposeOf(roomId, name)))
        .step();
}

void SealedCacheStore::remove(const QString& roomId, const QString& name)
{
    db_.prepare(u"DELETE FROM sealed_cache WHERE room_id = ?1 AND name = ?2"_s).bind(1, roomId).bind(2, name).step();
}

void SealedCacheStore::removeOtherRooms(const QString& name, const QSet<QString>& roomIds)
{
    for (const QString& roomId : rooms(name)) {
        if (!roomIds.contains(roomId))
            remove(roomId, name);
    }
}

QSet<QString> SealedCacheStore::rooms(const QString& name) const
{
    auto statement = db_.prepare(u"SELECT room_id FROM sealed_cache WHERE name = ?1"_s);
    statement.bind(1, name);
    QSet<QString> rooms;
    while (statement.step())
        rooms.insert(statement.columnText(0));
    return rooms;
}

} // namespace matrix
