#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

    // Many events (room id, event) at once, in their order, with the outcomes decrypt() would give each; a
    // decryptor may do part of the work side by side on other threads. `meanwhile`, when given, runs once on this
    // thread while that work runs: the decryptor touches nothing of the account's store during it, so it may
    // write there, and the other threads work on copies, so it may decrypt other events through this decryptor.
    // This base runs `meanwhile`, then calls decrypt() for each.
    virtual std::vector<std::optional<nlohmann::json>> decryptAll(
        const std::vector<std::pair<QString, const nlohmann::json*>>& events,
        const std::function<void()>& meanwhile = {})
    {
        if (meanwhile)
            meanwhile();
        std::vector<std::optional<nlohmann::json>> clear;
        clear.reserve(events.size());
        for (const auto& [roomId, event] : events)
            clear.push_back(decrypt(roomId, *event));
        return clear;
    }
};

} // namespace matrix
