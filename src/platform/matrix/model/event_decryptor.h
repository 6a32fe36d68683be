#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace matrix {

// Decrypts m.room.encrypted room events for reading. The store keeps encrypted events as they were received;
// whoever reads one (a timeline, a room's last event, a lookup by id) asks the account's decryptor for the clear
// event, which lives in memory only. Use on the thread of the account's store.
class RoomEventDecryptor
{
public:
    virtual ~RoomEventDecryptor() = default;

    // The clear event (its type and content the clear ones, every other field kept), or nothing when it does not
    // decrypt, or not yet.
    virtual std::optional<nlohmann::json> decrypt(const QString& roomId, const nlohmann::json& event) = 0;
};

} // namespace matrix
