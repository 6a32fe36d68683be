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
    co_return TurnServer::fromJson(co_await api.request(
        "GET", Api::clientPath({u"voip"_s, u"turnServer"_s}), {}, std::nullopt, std::move(options)));
}

} // namespace matrix
