#include "platform/matrix/api/voip_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

TurnServer TurnServer::fromJson(const nlohmann::json& json)
{
    TurnServer server;
    server.username = pj::readString(json, "username");
    server.password = pj::readString(json, "password");
    if (const auto* uris = pj::findMember(json, "uris"))
        server.uris = pj::toQStringList(*uris);
    server.ttl = std::max<qint64>(0, pj::optInt64(json, "ttl").value_or(0));
    return server;
}

QCoro::Task<TurnServer> getTurnServer(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"voip"_s, u"turnServer"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return TurnServer::fromJson(answer);
}

} // namespace matrix
