#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// JSON to and from the text the store keeps. Internal to the store.
namespace matrix::store_json {

// Compact JSON text; strings that are not valid UTF-8 have the bad bytes replaced instead of throwing.
std::string dump(const nlohmann::json& value);

// The stored text parsed; `fallback` when the text is not JSON (never happens to text dump() wrote, unless
// the file was altered).
nlohmann::json parse(const std::string& text, nlohmann::json fallback = nlohmann::json::object());
nlohmann::json parse(std::string_view text, nlohmann::json fallback = nlohmann::json::object());

// The member when it is a non-empty string.
std::optional<QString> nonEmptyString(const nlohmann::json& object, std::string_view key);

// The member when it is an object, else nullptr.
const nlohmann::json* objectMember(const nlohmann::json& object, std::string_view key);

} // namespace matrix::store_json
