#include "core/matrix/session/homeserver_info.h"

#include "platform/json/qt_json.h"

namespace zv {

HomeserverInfo HomeserverInfo::fromWellKnown(const nlohmann::json& json, const QString& fallbackBaseUrl)
{
    HomeserverInfo info{fallbackBaseUrl};
    if (!json.is_object())
        return info;
    const auto homeserver = json.find("m.homeserver");
    if (homeserver == json.end() || !homeserver->is_object())
        return info;
    const auto baseUrl = homeserver->find("base_url");
    if (baseUrl == homeserver->end() || !baseUrl->is_string())
        return info;
    // A blank entry names no server: the address that was asked stays in use.
    const QString named = platform::json::toQString(baseUrl->get<std::string>()).trimmed();
    if (!named.isEmpty())
        info.baseUrl = named;
    return info;
}

} // namespace zv
