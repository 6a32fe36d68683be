#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// The JSON conventions of the poll and task payloads carried in message texts: compact JSON in the key order
// written, characters other than the quote, the backslash and control characters as they are, and times as
// ISO 8601 texts (local wall-clock time with milliseconds, microseconds only when there are some). The readers
// are strict about kinds: a value of the wrong JSON kind throws std::invalid_argument, which the message
// readers turn into "not a payload".
namespace zv::roomtools {

// The keys a poll or a task is recorded under locally: its own id, then the event id of its message (each when
// not empty, the same text once).
QStringList recordKeys(const QString& id, const QString& eventId);
// UTF-8 for JSON strings.
std::string utf8(const QString& text);
// Compact JSON text.
QString compactText(const nlohmann::ordered_json& value);
// The ISO 8601 text of a time; JSON null for none.
QString isoText(const QDateTime& time);
nlohmann::ordered_json timeJson(const std::optional<QDateTime>& time);
// A time text read back; none when it does not parse.
std::optional<QDateTime> readIsoTime(const QString& text);

// The member when it is a text; none when it is null or absent; throws for any other kind.
std::optional<QString> textMember(const nlohmann::json& object, const char* key);
// The member as a time: none when null or absent (`present` false) or when its text does not parse
// (`present` true); throws when it is not a text.
std::optional<QDateTime> timeMember(const nlohmann::json& object, const char* key, bool* present = nullptr);
// The member when it is an integer; none when null or absent; throws for any other kind (2.0 included).
std::optional<qint64> integerMember(const nlohmann::json& object, const char* key);
// The member when it is a boolean; none when null or absent; throws for any other kind.
std::optional<bool> boolMember(const nlohmann::json& object, const char* key);
// The member when it is an array; none when null or absent; throws for any other kind.
const nlohmann::json* arrayMember(const nlohmann::json& object, const char* key);

// The text from the first "{" to the last "}" of `text`; none when either is missing or out of order.
std::optional<QString> bracedSpan(const QString& text);
// The JSON object of a payload text; throws when it does not parse or is not an object.
nlohmann::json parseObject(const QString& text);
// The record inside an envelope: the member `key` when it is an object, the whole object when the member is
// absent or null; throws when it is anything else.
nlohmann::json envelopeMember(const nlohmann::json& envelope, const char* key);

} // namespace zv::roomtools
