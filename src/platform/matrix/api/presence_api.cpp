#include "platform/matrix/api/presence_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

Presence Presence::fromJson(const nlohmann::json& json)
{
    return {pj::readString(json, "presence"), pj::readString(json, "status_msg"), pj::optInt64(json, "last_active_ago"),
        pj::optBool(json, "currently_active").value_or(false)};
}

QCoro::Task<Presence> getPresence(Api& api, QString userId, RequestOptions options)
{
    co_return Presence::fromJson(co_await api.request(
        "GET", Api::clientPath({u"presence"_s, userId, u"status"_s}), {}, std::nullopt, std::move(options)));
}

QCoro::Task<void> setPresence(Api& api, QString userId, QString presence, QString statusMsg, RequestOptions options)
{
    const nlohmann::json body = {{"presence", presence.toStdString()}, {"status_msg", statusMsg.toStdString()}};
    co_await api.request("PUT", Api::clientPath({u"presence"_s, userId, u"status"_s}), {}, body, std::move(options));
}

} // namespace matrix
