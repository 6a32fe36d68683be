#include "core/matrix/social_service/social_room_requests.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv::socialservice {

namespace pj = platform::json;

QCoro::Task<QString> defaultRoomVersion(matrix::Api& api)
{
    auto asking = api.request("GET", matrix::Api::clientPath({u"capabilities"_s}));
    const nlohmann::json answer = co_await std::move(asking);
    const nlohmann::json& versions =
        pj::memberOrNull(pj::memberOrNull(answer, "capabilities"), "m.room_versions");
    const nlohmann::json& version = pj::memberOrNull(versions, "default");
    co_return version.is_string() ? pj::toQString(version.get<std::string>()) : u"1"_s;
}

QCoro::Task<QString> createRoomAsBuilt(matrix::Api& api, nlohmann::ordered_json body)
{
    matrix::ApiRequest request;
    request.method = "POST";
    request.path = matrix::Api::clientPath({u"createRoom"_s});
    request.body = QByteArray::fromStdString(body.dump());
    request.contentType = "application/json";
    const nlohmann::json answer = co_await api.requestJson(std::move(request));
    const nlohmann::json& id = pj::memberOrNull(answer, "room_id");
    if (!id.is_string() || id.get<std::string>().empty())
        throw std::runtime_error("the server gave the new room no id");
    co_return pj::toQString(id.get<std::string>());
}

std::shared_ptr<matrix::Room> roomOrJoined(matrix::Client& client, const QString& roomId)
{
    if (auto room = client.room(roomId))
        return room;
    auto room = std::make_shared<matrix::Room>(roomId, client.rooms().context());
    room->setMembership(matrix::Membership::Join);
    return room;
}

} // namespace zv::socialservice
