#include "platform/matrix/api/sliding_sync_api.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/api_detail.h"

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::findMember;
using zv::platform::json::optBool;
using zv::platform::json::optInt64;
using zv::platform::json::optString;
using zv::platform::json::toQString;
using zv::platform::json::toStdString;

namespace matrix {

namespace {

std::optional<std::pair<qint64, qint64>> readRange(const json& op)
{
    const json* range = findMember(op, "range");
    if (!range || !range->is_array() || range->size() != 2)
        return std::nullopt;
    const json& first = (*range)[0];
    const json& last = (*range)[1];
    if (!first.is_number_integer() || !last.is_number_integer())
        return std::nullopt;
    return std::pair{first.get<qint64>(), last.get<qint64>()};
}

SlidingSyncListResult readList(const json& list)
{
    SlidingSyncListResult result;
    result.count = optInt64(list, "count").value_or(0);
    for (const json& entry : detail::objectArray(list, "ops")) {
        SlidingSyncOp op;
        op.op = zv::platform::json::readString(entry, "op");
        op.range = readRange(entry);
        if (const json* ids = findMember(entry, "room_ids"))
            op.roomIds = zv::platform::json::toQStringList(*ids);
        result.ops.push_back(std::move(op));
    }
    return result;
}

SlidingSyncRoom readRoom(const std::string& roomId, const json& room)
{
    SlidingSyncRoom result;
    result.roomId = toQString(roomId);
    result.name = optString(room, "name");
    result.avatar = optString(room, "avatar");
    result.initial = optBool(room, "initial").value_or(false);
    result.isDm = optBool(room, "is_dm").value_or(false);
    result.limited = optBool(room, "limited").value_or(false);
    result.membership = optString(room, "membership");
    result.prevBatch = optString(room, "prev_batch");
    result.notificationCount = optInt64(room, "notification_count");
    result.highlightCount = optInt64(room, "highlight_count");
    result.joinedCount = optInt64(room, "joined_count");
    result.invitedCount = optInt64(room, "invited_count");
    result.bumpStamp = optInt64(room, "bump_stamp");
    result.numLive = optInt64(room, "num_live");
    result.timeline = detail::objectArray(room, "timeline");
    result.requiredState = detail::objectArray(room, "required_state");
    result.strippedState = detail::objectArray(room, "stripped_state");
    if (result.strippedState.empty())
        result.strippedState = detail::objectArray(room, "invite_state");
    result.heroes = detail::objectArray(room, "heroes");
    result.raw = room;
    return result;
}

} // namespace

json SlidingSyncRequest::body() const
{
    json body = json::object();
    if (!connId.isEmpty())
        body["conn_id"] = toStdString(connId);
    json listsJson = json::object();
    for (const SlidingSyncList& list : lists) {
        json ranges = json::array();
        for (const auto& [first, last] : list.ranges)
            ranges.push_back(json::array({first, last}));
        json requiredState = json::array();
        for (const auto& [type, stateKey] : list.requiredState)
            requiredState.push_back(json::array({toStdString(type), toStdString(stateKey)}));
        json entry = json::object();
        entry["ranges"] = std::move(ranges);
        entry["required_state"] = std::move(requiredState);
        entry["timeline_limit"] = list.timelineLimit;
        if (!list.filters.is_null())
            entry["filters"] = list.filters;
        listsJson[toStdString(list.name)] = std::move(entry);
    }
    body["lists"] = std::move(listsJson);
    return body;
}

QStringList SlidingSyncListResult::roomIds() const
{
    QStringList ids;
    for (const SlidingSyncOp& op : ops) {
        if (op.op == u"SYNC"_s)
            ids += op.roomIds;
    }
    return ids;
}

SlidingSyncResponse SlidingSyncResponse::fromJson(const json& json)
{
    SlidingSyncResponse response;
    response.pos = zv::platform::json::readString(json, "pos");
    if (const nlohmann::json* lists = findMember(json, "lists"); lists && lists->is_object()) {
        for (const auto& [name, list] : lists->items())
            response.lists.emplace(toQString(name), readList(list));
    }
    if (const nlohmann::json* rooms = findMember(json, "rooms"); rooms && rooms->is_object()) {
        for (const auto& [roomId, room] : rooms->items()) {
            if (room.is_object())
                response.rooms.push_back(readRoom(roomId, room));
        }
    }
    if (const nlohmann::json* extensions = findMember(json, "extensions"); extensions && extensions->is_object())
        response.extensions = *extensions;
    return response;
}

const SlidingSyncRoom* SlidingSyncResponse::room(const QString& roomId) const
{
    for (const SlidingSyncRoom& room : rooms) {
        if (room.roomId == roomId)
            return &room;
    }
    return nullptr;
}

QCoro::Task<SlidingSyncResponse> slidingSync(Api& api, SlidingSyncRequest request, RequestOptions options)
{
    Query query;
    if (!request.pos.isEmpty()) {
        query.emplace_back(u"pos"_s, request.pos);
        if (request.timeout)
            query.emplace_back(u"timeout"_s, QString::number(request.timeout->count()));
    }
    if (!options.timeout) {
        // A first request (no position) answers at once; later ones may wait for the long-poll timeout.
        std::chrono::milliseconds longPoll(0);
        if (!request.pos.isEmpty())
            longPoll = request.timeout.value_or(std::chrono::milliseconds(0));
        options.timeout = kSlidingSyncRequestTimeout + longPoll;
    }
    bool unsupported = false;
    json answer;
    try {
        const QString path = Api::clientPath({u"org.matrix.simplified_msc3575"_s, u"sync"_s}, u"unstable"_s);
        const json body = request.body();
        auto call = api.request("POST", path, std::move(query), body, std::move(options));
        answer = co_await call;
    } catch (const MatrixException& error) {
        if (error.status() != 404 && !error.isUnrecognized())
            throw;
        unsupported = true;
    }
    if (unsupported) {
        SlidingSyncResponse response;
        response.status = SlidingSyncResponse::Status::Unsupported;
        co_return response;
    }
    co_return SlidingSyncResponse::fromJson(answer);
}

} // namespace matrix
