#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <optional>

namespace zv::platform::db {
class Database;
}

namespace matrix {

class SecretBox;

// What a client derives from a room's events and keeps between runs so that it need not derive it again (for an
// encrypted room that may be decrypted text): named values per room, each sealed with AES-256-GCM under the store's
// key and bound to its room and name, so that nothing of them lies in the file in the clear and a value read under
// another room or name does not open. Part of a MatrixStore (MatrixStore::sealedCache()); writes join the store's
// open sync batch. A room's values go when the room is forgotten, and all of them when the store is cleared.
// Values are a cache: a missing or unreadable one is a miss, never an error.
class SealedCacheStore
{
public:
    SealedCacheStore(zv::platform::db::Database& db, const SecretBox& secrets);

    // The value kept under (roomId, name); none when there is none, or it does not open (another key, altered).
    std::optional<QByteArray> read(const QString& roomId, const QString& name) const;
    // Keeps `value` under (roomId, name), replacing what was kept there. Nothing for an empty room id or name.
    void write(const QString& roomId, const QString& name, QByteArrayView value);
    void remove(const QString& roomId, const QString& name);
    // Removes the values of that name of every room not in `roomIds`.
    void removeOtherRooms(const QString& name, const QSet<QString>& roomIds);
    // The rooms holding a value of that name.
    QSet<QString> rooms(const QString& name) const;

private:
    zv::platform::db::Database& db_;
    const SecretBox& secrets_;
};

} // namespace matrix
