#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// The reading conventions the social records share: a key and its alias (the alias is read only when the key is
// missing or null), a value's text form, and lists whose elements must all be texts.
namespace zv::vanujson {

// The member `key`, else `alias` (may be null); nullptr when both are missing or null.
const nlohmann::json* memberOrAlias(const nlohmann::json& object, const char* key, const char* alias);

// A value as text: a string as it is, a number as its decimal text, a boolean "true" or "false", anything
// else as its compact JSON.
QString textForm(const nlohmann::json& value);

// The member (or its alias) as a list of texts; empty when missing or null. Throws std::invalid_argument when it
// is not a list or holds an element that is not a text.
QStringList strictTexts(const nlohmann::json& object, const char* key, const char* alias);

// JSON null for none.
nlohmann::ordered_json textOrNull(const std::optional<QString>& text);

} // namespace zv::vanujson
