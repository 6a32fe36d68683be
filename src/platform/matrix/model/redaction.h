#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace matrix {

// `event` as the server would give it once `redaction` (an m.room.redaction event) removed it: the top-level
// keys and the content keys the room version keeps, and unsigned.redacted_because set to the redaction.
// Anything but an object comes back unchanged.
nlohmann::json redactEvent(const nlohmann::json& event, const nlohmann::json& redaction, const QString& roomVersion);

} // namespace matrix
