#include "platform/matrix/store/store_json.h"

#include "platform/json/qt_json.h"

namespace matrix::store_json {

using zv::platform::json::findMember;

std::string dump(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json parse(const std::string& text, nlohmann::json fallback)
{
    return parse(std::string_view(text), std::move(fallback));
}

nlohmann::json parse(std::string_view text, nlohmann::json fallback)
{
    auto parsed = zv::platform::json::parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
    return parsed ? std::move(*parsed) : std::move(fallback);
}

std::optional<QString> nonEmptyString(const nlohmann::json& object, std::string_view key)
{
    const auto* member = findMember(object, key);
    if (!member || !member->is_string() || member->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(member->get_ref<const std::string&>());
}

const nlohmann::json* objectMember(const nlohmann::json& object, std::string_view key)
{
    const auto* member = findMember(object, key);
    return member && member->is_object() ? member : nullptr;
}

} // namespace matrix::store_json
