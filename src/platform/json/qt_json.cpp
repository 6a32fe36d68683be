#include "platform/json/qt_json.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zv::platform::json {

std::string toStdString(const QString& text)
{
    return text.toStdString();
}

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

nlohmann::json toJsonArray(const QStringList& list)
{
    auto array = nlohmann::json::array();
    for (const auto& item : list)
        array.push_back(item.toStdString());
    return array;
}

QStringList toQStringList(const nlohmann::json& array)
{
    QStringList list;
    if (!array.is_array())
        return list;
    for (const auto& item : array) {
        if (item.is_string())
            list.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return list;
}

const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const nlohmann::json& memberOrNull(const nlohmann::json& object, std::string_view key)
{
    static const nlohmann::json none;
    const auto* member = findMember(object, key);
    return member ? *member : none;
}

QString stringOrEmpty(const nlohmann::json& value)
{
    if (!value.is_string())
        return {};
    return toQString(value.get_ref<const std::string&>());
}

QString textForm(const nlohmann::json& value)
{
    if (value.is_string())
        return toQString(value.get_ref<const std::string&>());
    return toQString(value.dump());
}

QString readString(const nlohmann::json& object, std::string_view key, const QString& fallback)
{
    return optString(object, key).value_or(fallback);
}

std::optional<QString> optString(const nlohmann::json& object, std::string_view key)
{
    const auto* member = findMember(object, key);
    if (!member || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get_ref<const std::string&>());
}

std::optional<qint64> optInt64(const nlohmann::json& object, std::string_view key)
{
    const auto* member = findMember(object, key);
    if (!member)
        return std::nullopt;
    if (member->is_number_integer() && !member->is_number_unsigned())
        return member->get<std::int64_t>();
    if (member->is_number_unsigned()) {
        const auto number = member->get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(number);
    }
    return std::nullopt;
}

std::optional<bool> optBool(const nlohmann::json& object, std::string_view key)
{
    const auto* member = findMember(object, key);
    if (!member || !member->is_boolean())
        return std::nullopt;
    return member->get<bool>();
}

namespace {

// The nesting a text reaches before any container opens deeper than the limit, read as JSON's brackets outside
// its strings; false as well for a raw NUL byte, which the parser would take for the end of the input ("{}\0anything"
// would pass). One pass over the bytes, so that the parser itself runs without a callback.
bool withinParseLimits(QByteArrayView text)
{
    // A text without a NUL byte and with no more opening brackets than the limit cannot go deeper, strings or
    // not: one branch-free count settles nearly every text before the exact walk below.
    qsizetype opens = 0;
    bool nul = false;
    for (const char c : text) {
        opens += qsizetype(c == '{') + qsizetype(c == '[');
        nul |= c == '\0';
    }
    if (!nul && opens <= kMaxParseDepth)
        return true;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0')
            return false;
        if (inString) {
            if (c == '\\') {
                if (i + 1 < text.size() && text[i + 1] == '\0')
                    return false;
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            // `depth` counts the containers already open around this one.
            if (depth >= kMaxParseDepth)
                return false;
            ++depth;
            break;
        case '}':
        case ']':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::optional<nlohmann::json> parseJson(QByteArrayView text)
{
    if (!withinParseLimits(text))
        return std::nullopt;
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace zv::platform::json
