#pragma once

#include "platform/matrix/store/store_types.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv::platform::db {
class Database;
class Statement;
}

namespace matrix {

class SecretBox;

// Events the user sent, kept until the sender removes them (once sync shows the event), so that sends cut
// short by a restart can be shown again and resent under the same transaction id. Ordered by enqueueing.
// Events enqueued `sealed` keep their type and content sealed under the store's key (local_seal); one that no
// longer opens (the key changed) is left out of every read.
// Part of a MatrixStore (MatrixStore::outbound()).
class OutboundQueue
{
public:
    OutboundQueue(zv::platform::db::Database& db, const SecretBox& secrets);

    // False when the transaction id, room or type is empty, the content is not an object, or the transaction id
    // is queued already (a resend updates the status instead).
    bool enqueue(const OutboundEvent& event);
    // An empty eventId keeps the stored one. False when the transaction id is not queued.
    bool setStatus(const QString& transactionId, OutboundStatus status, const QString& eventId = {});
    bool remove(const QString& transactionId);

    std::optional<OutboundEvent> get(const QString& transactionId) const;
    std::vector<OutboundEvent> all() const;
    std::vector<OutboundEvent> forRoom(const QString& roomId) const;

private:
    std::vector<OutboundEvent> readEvents(zv::platform::db::Statement& statement) const;

    zv::platform::db::Database& db_;
    const SecretBox& secrets_;
};

} // namespace matrix
