#include "core/vanu/record_json.h"

#include "core/matrix/room_tool_json.h"
#include "platform/json/qt_json.h"

#include <stdexcept>
#include <string>

namespace zv::vanujson {

const nlohmann::json* memberOrAlias(const nlohmann::json& object, const char* key, const char* alias)
{
    const nlohmann::json* value = platform::json::findMember(object, key);
    if ((!value || value->is_null()) && alias)
        value = platform::json::findMember(object, alias);
    return value && !value->is_null() ? value : nullptr;
}

QString textForm(const nlohmann::json& value)
{
    return platform::json::textForm(value);
}

QStringList strictTexts(const nlohmann::json& object, const char* key, const char* alias)
{
    const nlohmann::json* list = memberOrAlias(object, key, alias);
    if (!list)
        return {};
    if (!list->is_array())
        throw std::invalid_argument(std::string("not a list: ") + key);
    QStringList texts;
    texts.reserve(qsizetype(list->size()));
    for (const nlohmann::json& element : *list) {
        if (!element.is_string())
            throw std::invalid_argument(std::string("a list element is not a text: ") + key);
        texts.append(platform::json::toQString(element.get_ref<const std::string&>()));
    }
    return texts;
}

nlohmann::ordered_json textOrNull(const std::optional<QString>& text)
{
    if (!text)
        return nullptr;
    return roomtools::utf8(*text);
}

} // namespace zv::vanujson
