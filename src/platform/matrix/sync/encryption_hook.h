#pragma once

#include "platform/matrix/model/event_decryptor.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

namespace matrix {

// Where end-to-end encryption meets sync processing. The SyncProcessor calls it synchronously while it reads a
// response, before anything is stored. This base does nothing: events stay as they came. The client also reads
// the encrypted events of its store through it (RoomEventDecryptor).
class EncryptionHook : public RoomEventDecryptor
{
public:

    // The response's to_device.events (an array), before anyone else sees them. Returns the events to announce
    // in their place: decrypted ones instead of m.room.encrypted, plain ones as they are.
    virtual nlohmann::json processToDevice(const nlohmann::json& events) { return events; }
    // device_lists.changed and .left: users whose device lists must be fetched again, or need no longer be kept.
    virtual void deviceListsChanged(const QStringList& changed, const QStringList& left)
    {
        Q_UNUSED(changed);
        Q_UNUSED(left);
    }
    // device_one_time_keys_count and device_unused_fallback_key_types (null when the response has none).
    virtual void oneTimeKeysCounts(const nlohmann::json& counts, const nlohmann::json& unusedFallbackKeyTypes)
    {
        Q_UNUSED(counts);
        Q_UNUSED(unusedFallbackKeyTypes);
    }
    // An m.room.encrypted timeline event of a room. Returns the decrypted event to announce and hold in memory
    // (its type and content the clear ones, the other fields kept), or nothing to keep it encrypted. The store
    // keeps the encrypted event either way.
    std::optional<nlohmann::json> decrypt(const QString& roomId, const nlohmann::json& event) override
    {
        Q_UNUSED(roomId);
        Q_UNUSED(event);
        return std::nullopt;
    }
};

} // namespace matrix
