#pragma once

// The edge between Qt and JSON. JSON strings are UTF-8 std::string; Qt code holds QString. Convert here,
// never by hand in each caller. The readers never throw: servers send malformed data (a number where a
// string belongs, a missing member, a body cut short) and a caller must get "absent", not a crash.
//
// Key order: nlohmann::json keeps object keys sorted (see canonical_json.h for signed payloads);
// nlohmann::ordered_json keeps them in insertion order for payloads whose key order is fixed (texts other
// devices read back as written). Its plain dump() writes compact text in that order, so it needs no
// wrapper here; a nlohmann::json value (such as toJsonArray's result) may be assigned into it.

#include <nlohmann/json.hpp>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace zv::platform::json {

// Containers nested deeper than this make parseJson fail: no Matrix payload comes close, and copying or
// writing out such a value would recurse deep enough to overflow the stack.
inline constexpr int kMaxParseDepth = 512;

// QString <-> UTF-8 std::string. Invalid UTF-8 becomes U+FFFD.
std::string toStdString(const QString& text);
QString toQString(const std::string& text);

// QStringList <-> JSON array of strings. toQStringList keeps the string elements and skips the others;
// anything but an array gives an empty list.
nlohmann::json toJsonArray(const QStringList& list);
QStringList toQStringList(const nlohmann::json& array);

// The member `key` of `object`, or nullptr when `object` is not an object or has no such member.
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key);

// The member `key` of `object`, or a null value when `object` is not an object or has no such member.
const nlohmann::json& memberOrNull(const nlohmann::json& object, std::string_view key);

// The value as a QString when it is a string; empty otherwise.
QString stringOrEmpty(const nlohmann::json& value);

// Any value as text: a string as it is, a number as its decimal text, a boolean "true" or "false", anything else
// (null included) as its compact JSON.
QString textForm(const nlohmann::json& value);

// The member as a QString; `fallback` when it is missing or not a string.
QString readString(const nlohmann::json& object, std::string_view key, const QString& fallback = {});

// The member when it is present and of the asked type, otherwise nullopt. optInt64 accepts integers only
// (1.0 is a float, not an integer) and gives nullopt for integers that do not fit in 64 signed bits.
std::optional<QString> optString(const nlohmann::json& object, std::string_view key);
std::optional<qint64> optInt64(const nlohmann::json& object, std::string_view key);
std::optional<bool> optBool(const nlohmann::json& object, std::string_view key);

// Parses a whole JSON text. nullopt when it is malformed, truncated, followed by anything but whitespace,
// not valid UTF-8, or nested deeper than kMaxParseDepth.
std::optional<nlohmann::json> parseJson(QByteArrayView text);

} // namespace zv::platform::json
