#include "core/matrix/room_tool_json.h"

#include "core/time/micro_date_time.h"
#include "platform/json/qt_json.h"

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

QString isoText(const QDateTime& time)
{
    return MicroDateTime::fromQDateTime(time).toIso8601String();
}

nlohmann::ordered_json timeJson(const std::optional<QDateTime>& time)
{
    if (!time)
        return nullptr;
    return platform::json::toStdString(isoText(*time));
}

std::optional<QDateTime> readIsoTime(const QString& text)
{
    const auto parsed = MicroDateTime::fromIso8601String(text);
    if (!parsed)
        return std::nullopt;
    return parsed->toQDateTime();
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

std::optional<QString> bracedSpan(const QString& text)
{
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open < 0 || close < 0 || open >= close)
        return std::nullopt;
    return text.mid(open, close - open + 1);
}

nlohmann::json parseObject(const QString& text)
{
    const auto parsed = platform::json::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        throw std::invalid_argument("payload is not a JSON object");
    return *parsed;
}

nlohmann::json envelopeMember(const nlohmann::json& envelope, const char* key)
{
    const nlohmann::json* inner = presentMember(envelope, key);
    if (!inner)
        return envelope;
    if (!inner->is_object())
        wrongKind(key);
    return *inner;
}

} // namespace zv::roomtools
