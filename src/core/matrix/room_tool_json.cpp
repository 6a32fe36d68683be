#include "core/matrix/room_tool_json.h"

#include "core/time/micro_date_time.h"
#include "platform/json/qt_json.h"

#include <QStringEncoder>

#include <array>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv::roomtools {

namespace {

[[noreturn]] void wrongKind(const char* key)
{
    throw std::invalid_argument(std::string("payload member of the wrong kind: ") + key);
}

const nlohmann::json* presentMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = platform::json::findMember(object, key);
    if (!value || value->is_null())
        return nullptr;
    return value;
}

} // namespace

QStringList recordKeys(const QString& id, const QString& eventId)
{
    QStringList keys;
    if (!id.isEmpty())
        keys.append(id);
    if (!eventId.isEmpty() && eventId != id)
        keys.append(eventId);
    return keys;
}

std::string utf8(const QString& text)
{
    return platform::json::toStdString(text);
}

QString compactText(const nlohmann::ordered_json& value)
{
    return platform::json::toQString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

namespace {

void appendDigits(std::string& out, int number, int width)
{
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + number % 10);
        number /= 10;
    }
    out.append(digits, std::size_t(width));
}

// The wall-clock fields of a local or UTC time written directly; false for any other time (another zone, a year
// that does not take four digits), which takes the general path.
bool appendIsoFast(std::string& out, const QDateTime& time)
{
    const Qt::TimeSpec spec = time.timeSpec();
    if (!time.isValid() || (spec != Qt::LocalTime && spec != Qt::UTC))
        return false;
    const QDate date = time.date();
    const QTime clock = time.time();
    if (date.year() < 0 || date.year() > 9999)
        return false;
    appendDigits(out, date.year(), 4);
    out += '-';
    appendDigits(out, date.month(), 2);
    out += '-';
    appendDigits(out, date.day(), 2);
    out += 'T';
    appendDigits(out, clock.hour(), 2);
    out += ':';
    appendDigits(out, clock.minute(), 2);
    out += ':';
    appendDigits(out, clock.second(), 2);
    out += '.';
    appendDigits(out, clock.msec(), 3);
    if (spec == Qt::UTC)
        out += 'Z';
    return true;
}

void appendIso(std::string& out, const QDateTime& time)
{
    if (!appendIsoFast(out, time))
        out += MicroDateTime::fromQDateTime(time).toIso8601String().toStdString();
}

} // namespace

QString isoText(const QDateTime& time)
{
    std::string text;
    appendIso(text, time);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

nlohmann::ordered_json timeJson(const std::optional<QDateTime>& time)
{
    if (!time)
        return nullptr;
    return platform::json::toStdString(isoText(*time));
}

namespace {

// The local time of a wall-clock date and time, or none when the time zone skips it. Resolving a local time asks
// the C library, which looks at the system zone file on every call; a timeline reads the same payloads again on
// every rebuild, so the last resolutions are kept, keyed by the exact wall-clock value (each one resolved by
// QDateTime itself, so daylight-saving changes are handled as the constructor handles them).
std::optional<QDateTime> localWallTime(QDate date, QTime clock)
{
    struct Entry
    {
        qint64 key = -1;
        QDateTime time;
    };
    static constexpr std::size_t kEntries = 64;
    thread_local std::array<Entry, kEntries> cache;
    const qint64 key = date.toJulianDay() * 86'400'000 + clock.msecsSinceStartOfDay();
    Entry& entry = cache[std::size_t(std::hash<qint64>{}(key ^ (key >> 17)) % kEntries)];
    if (entry.key != key) {
        entry.time = QDateTime(date, clock, Qt::LocalTime);
        entry.key = key;
    }
    if (!entry.time.isValid())
        return std::nullopt;
    return entry.time;
}

// The local wall-clock form the writer makes, "2024-03-05T14:07:09.120" with or without three more digits of
// microseconds, read without going through an instant (each trip through the system time zone costs more than
// the rest of the read). Every other form takes the lenient reader.
std::optional<QDateTime> readWriterForm(const QString& text)
{
    const qsizetype size = text.size();
    if (size != 23 && size != 26)
        return std::nullopt;
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd.ddd";
    for (qsizetype i = 0; i < size; ++i) {
        const char expected = i < 23 ? kShape[i] : 'd';
        if (expected == 'd' ? (c[i] < u'0' || c[i] > u'9') : c[i] != char16_t(expected))
            return std::nullopt;
    }
    const auto number = [c](int from, int width) {
        int value = 0;
        for (int i = from; i < from + width; ++i)
            value = value * 10 + (c[i] - u'0');
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime clock(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    return localWallTime(date, clock);
}

} // namespace

std::optional<QDateTime> readIsoTime(const QString& text)
{
    if (auto wall = readWriterForm(text))
        return wall;
    const auto parsed = MicroDateTime::fromIso8601String(text);
    if (!parsed)
        return std::nullopt;
    return parsed->toQDateTime();
}

CompactJsonWriter& CompactJsonWriter::beforeValue()
{
    if (needComma_)
        out_ += ',';
    needComma_ = true;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::beginObject()
{
    beforeValue();
    out_ += '{';
    needComma_ = false;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::endObject()
{
    out_ += '}';
    needComma_ = true;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::beginArray()
{
    beforeValue();
    out_ += '[';
    needComma_ = false;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::endArray()
{
    out_ += ']';
    needComma_ = true;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::key(std::string_view name)
{
    if (needComma_)
        out_ += ',';
    out_ += '"';
    out_ += name;
    out_ += "\":";
    needComma_ = false;
    return *this;
}

void CompactJsonWriter::quoted(const QString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    // Room for the worst case (six bytes for each code unit, \u00XX), written through a pointer and cut back.
    const std::size_t start = out_.size();
    out_.resize(start + std::size_t(size) * 6 + 2);
    char* p = out_.data() + start;
    *p++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = data[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *p++ = char(c);
                continue;
            }
            *p++ = '\\';
            switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = kHex[c >> 4];
                *p++ = kHex[c & 0xF];
            }
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), data[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter;
        }
        if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *p++ = char(0x80 | (c & 0x3F));
    }
    *p++ = '"';
    out_.resize(std::size_t(p - out_.data()));
}

CompactJsonWriter& CompactJsonWriter::value(const QString& text)
{
    beforeValue();
    quoted(text);
    return *this;
}

CompactJsonWriter& CompactJsonWriter::value(std::string_view ascii)
{
    beforeValue();
    out_ += '"';
    out_ += ascii;
    out_ += '"';
    return *this;
}

CompactJsonWriter& CompactJsonWriter::value(const std::optional<QString>& text)
{
    return text ? value(*text) : null();
}

CompactJsonWriter& CompactJsonWriter::value(qint64 number)
{
    beforeValue();
    out_ += std::to_string(number);
    return *this;
}

CompactJsonWriter& CompactJsonWriter::value(bool flag)
{
    beforeValue();
    out_ += flag ? "true" : "false";
    return *this;
}

CompactJsonWriter& CompactJsonWriter::null()
{
    beforeValue();
    out_ += "null";
    return *this;
}

CompactJsonWriter& CompactJsonWriter::time(const std::optional<QDateTime>& when)
{
    if (!when)
        return null();
    beforeValue();
    out_ += '"';
    appendIso(out_, *when);
    out_ += '"';
    return *this;
}

CompactJsonWriter& CompactJsonWriter::strings(const QStringList& texts)
{
    beginArray();
    for (const QString& text : texts)
        value(text);
    return endArray();
}

nlohmann::ordered_json treeOf(const CompactJsonWriter& writer)
{
    return nlohmann::ordered_json::parse(writer.text());
}

std::optional<QString> textMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = presentMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key);
    return platform::json::toQString(value->get_ref<const std::string&>());
}

std::optional<QDateTime> timeMember(const nlohmann::json& object, const char* key, bool* present)
{
    const auto text = textMember(object, key);
    if (present)
        *present = text.has_value();
    if (!text)
        return std::nullopt;
    return readIsoTime(*text);
}

std::optional<qint64> integerMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = presentMember(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer() && !(value->is_number_unsigned() && value->get<quint64>() > quint64(INT64_MAX)))
        return value->get<qint64>();
    wrongKind(key);
}

std::optional<bool> boolMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = presentMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongKind(key);
    return value->get<bool>();
}

const nlohmann::json* arrayMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = presentMember(object, key);
    if (value && !value->is_array())
        wrongKind(key);
    return value;
}

std::optional<QStringView> bracedSpan(QStringView text)
{
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open < 0 || close < 0 || open >= close)
        return std::nullopt;
    return text.mid(open, close - open + 1);
}

nlohmann::json parseObject(QStringView text)
{
    // Converted into a buffer kept per thread: a payload is about a kilobyte, and an allocation that size makes
    // the C allocator tidy up all its small free blocks first, which costs more than the conversion.
    thread_local std::string utf8Text;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    utf8Text.resize(std::size_t(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(utf8Text.data(), text);
    const auto parsed = platform::json::parseJson(QByteArrayView(utf8Text.data(), end - utf8Text.data()));
    if (!parsed || !parsed->is_object())
        throw std::invalid_argument("payload is not a JSON object");
    return std::move(*parsed);
}

nlohmann::json envelopeMember(nlohmann::json envelope, const char* key)
{
    const nlohmann::json* inner = presentMember(envelope, key);
    if (!inner)
        return envelope;
    if (!inner->is_object())
        wrongKind(key);
    // Moved out rather than copied: the envelope is dropped.
    return std::move(envelope[key]);
}

} // namespace zv::roomtools
