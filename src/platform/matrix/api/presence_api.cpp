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
    const QString path = Api::clientPath({u"presence"_s, userId, u"status"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return Presence::fromJson(answer);
}

QCoro::Task<void> setPresence(Api& api, QString userId, QString presence, QString statusMsg, RequestOptions options)
{
    const nlohmann::json body = {{"presence", presence.toStdString()}, {"status_msg", statusMsg.toStdString()}};
    const QString path = Api::clientPath({u"presence"_s, userId, u"status"_s});
    auto call = api.request("PUT", path, {}, body, std::move(options));
    co_await call;
}

} // namespace matrix
