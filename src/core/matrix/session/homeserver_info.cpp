#include "core/matrix/session/homeserver_info.h"

#include "platform/json/qt_json.h"

namespace zv {

HomeserverInfo HomeserverInfo::fromWellKnown(const nlohmann::json& json)
{
    HomeserverInfo info;
    if (!json.is_object())
        return info;
    const auto homeserver = json.find("m.homeserver");
    if (homeserver == json.end() || !homeserver->is_object())
        return info;
    const auto baseUrl = homeserver->find("base_url");
    if (baseUrl != homeserver->end() && baseUrl->is_string())
        info.baseUrl = platform::json::toQString(baseUrl->get<std::string>());
    return info;
}

} // namespace zv
