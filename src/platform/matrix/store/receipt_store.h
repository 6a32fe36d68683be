#pragma once

#include "platform/matrix/store/store_types.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace zv::platform::db {
class Database;
}

namespace matrix {

// Receipts: per room, user, receipt type and thread, the event read and when. A new receipt for the same
// (room, user, type, thread) replaces the stored one, so every read gives the latest. Part of a MatrixStore
// (MatrixStore::receipts()); writes join the store's open sync batch.
class ReceiptStore
{
public:
    explicit ReceiptStore(zv::platform::db::Database& db);

    // False (nothing stored) when the room, user, type or event id is empty.
    bool put(const Receipt& receipt);
    // Stores the receipts of an m.receipt event's content ({event id: {type: {user id: {ts, thread_id}}}}) and
    // returns those stored; malformed entries are skipped.
    std::vector<Receipt> putReceiptContent(const QString& roomId, const nlohmann::json& content);

    std::optional<Receipt> get(const QString& roomId, const QString& userId, const QString& type,
                               const QString& threadId = {}) const;
    std::vector<Receipt> forRoom(const QString& roomId) const;
    std::vector<Receipt> forUser(const QString& roomId, const QString& userId) const;

private:
    zv::platform::db::Database& db_;
};

} // namespace matrix
