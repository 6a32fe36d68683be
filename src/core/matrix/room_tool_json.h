#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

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

// Writes compact JSON text straight from the records' fields, the same bytes as compactText would give for the
// equivalent ordered_json (strings escaped only for the quote, the backslash and control characters), without
// building the JSON tree first: the one writer of the poll and task payloads.
class CompactJsonWriter
{
public:
    // `lead`: UTF-8 text put before the JSON as it is (a message body's marker).
    explicit CompactJsonWriter(std::string_view lead = {})
    {
        out_.reserve(1024);
        out_ += lead;
    }

    CompactJsonWriter& beginObject();
    CompactJsonWriter& endObject();
    CompactJsonWriter& beginArray();
    CompactJsonWriter& endArray();
    // The key of the next member of the open object.
    CompactJsonWriter& key(std::string_view name);
    CompactJsonWriter& value(const QString& text);
    CompactJsonWriter& value(std::string_view ascii);
    CompactJsonWriter& value(const std::optional<QString>& text);
    CompactJsonWriter& value(qint64 number);
    CompactJsonWriter& value(int number) { return value(qint64(number)); }
    CompactJsonWriter& value(bool flag);
    CompactJsonWriter& null();
    // A time as its ISO 8601 text; null for none.
    CompactJsonWriter& time(const std::optional<QDateTime>& when);
    CompactJsonWriter& strings(const QStringList& texts);

    const std::string& text() const { return out_; }
    QString toQString() const { return QString::fromUtf8(out_); }

private:
    CompactJsonWriter& beforeValue();
    void quoted(const QString& text);

    std::string out_;
    bool needComma_ = false;
};
// The tree of a text the writer made.
nlohmann::ordered_json treeOf(const CompactJsonWriter& writer);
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
std::optional<QStringView> bracedSpan(QStringView text);
// The JSON object of a payload text; throws when it does not parse or is not an object.
nlohmann::json parseObject(QStringView text);
// The record inside an envelope: the member `key` when it is an object, the whole object when the member is
// absent or null; throws when it is anything else.
nlohmann::json envelopeMember(nlohmann::json envelope, const char* key);

} // namespace zv::roomtools
