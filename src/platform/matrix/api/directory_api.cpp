#include "platform/matrix/api/directory_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

UserDirectoryResult UserDirectoryResult::fromJson(const nlohmann::json& json)
{
    UserDirectoryResult result;
    result.limited = pj::optBool(json, "limited").value_or(false);
    const auto* results = pj::findMember(json, "results");
    if (!results || !results->is_array())
        return result;
    for (const auto& item : *results) {
        UserDirectoryEntry entry{pj::readString(item, "user_id"), pj::readString(item, "display_name"),
            pj::readString(item, "avatar_url")};
        if (!entry.userId.isEmpty())
            result.results.push_back(std::move(entry));
    }
    return result;
}

PublicRoomsResult PublicRoomsResult::fromJson(const nlohmann::json& json)
{
    PublicRoomsResult result;
    result.nextBatch = pj::readString(json, "next_batch");
    result.prevBatch = pj::readString(json, "prev_batch");
    result.totalRoomCountEstimate = pj::optInt64(json, "total_room_count_estimate");
    const auto* chunk = pj::findMember(json, "chunk");
    if (!chunk || !chunk->is_array())
        return result;
    for (const auto& item : *chunk) {
        PublicRoom room;
        room.roomId = pj::readString(item, "room_id");
        if (room.roomId.isEmpty())
            continue;
        room.name = pj::readString(item, "name");
        room.topic = pj::readString(item, "topic");
        room.canonicalAlias = pj::readString(item, "canonical_alias");
        room.avatarUrl = pj::readString(item, "avatar_url");
        room.roomType = pj::readString(item, "room_type");
        room.joinRule = pj::readString(item, "join_rule");
        room.numJoinedMembers = pj::optInt64(item, "num_joined_members").value_or(0);
        room.worldReadable = pj::optBool(item, "world_readable").value_or(false);
        room.guestCanJoin = pj::optBool(item, "guest_can_join").value_or(false);
        result.rooms.push_back(std::move(room));
    }
    return result;
}

RoomAlias RoomAlias::fromJson(const nlohmann::json& json)
{
    RoomAlias alias;
    alias.roomId = pj::readString(json, "room_id");
    if (const auto* servers = pj::findMember(json, "servers"))
        alias.servers = pj::toQStringList(*servers);
    return alias;
}

QCoro::Task<UserDirectoryResult> searchUserDirectory(Api& api, QString searchTerm, std::optional<int> limit,
    RequestOptions options)
{
    nlohmann::json body = {{"search_term", searchTerm.toStdString()}};
    if (limit)
        body["limit"] = *limit;
    const QString path = Api::clientPath({u"user_directory"_s, u"search"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    const nlohmann::json answer = co_await call;
    co_return UserDirectoryResult::fromJson(answer);
}

QCoro::Task<PublicRoomsResult> queryPublicRooms(Api& api, PublicRoomsRequest request, RequestOptions options)
{
    nlohmann::json body = nlohmann::json::object();
    if (!request.searchTerm.isEmpty())
        body["filter"] = {{"generic_search_term", request.searchTerm.toStdString()}};
    if (request.limit)
        body["limit"] = *request.limit;
    if (!request.since.isEmpty())
        body["since"] = request.since.toStdString();
    Query query;
    if (!request.server.isEmpty())
        query.emplace_back(u"server"_s, request.server);
    const QString path = Api::clientPath({u"publicRooms"_s});
    auto call = api.request("POST", path, std::move(query), std::move(body), std::move(options));
    const nlohmann::json answer = co_await call;
    co_return PublicRoomsResult::fromJson(answer);
}

QCoro::Task<void> setRoomAlias(Api& api, QString alias, QString roomId, RequestOptions options)
{
    const nlohmann::json body = {{"room_id", roomId.toStdString()}};
    const QString path = Api::clientPath({u"directory"_s, u"room"_s, alias});
    auto call = api.request("PUT", path, {}, body, std::move(options));
    co_await call;
}

QCoro::Task<RoomAlias> getRoomAlias(Api& api, QString alias, RequestOptions options)
{
    const QString path = Api::clientPath({u"directory"_s, u"room"_s, alias});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    RoomAlias result = RoomAlias::fromJson(answer);
    if (result.roomId.isEmpty())
        throw MatrixException::malformedResponse(200, u"The alias response has no room id"_s);
    co_return result;
}

} // namespace matrix
