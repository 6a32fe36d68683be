#include "platform/matrix/api/account_data_api.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/api_detail.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace matrix {

QCoro::Task<json> getAccountData(Api& api, QString userId, QString type, RequestOptions options)
{
    const QString path = Api::clientPath({u"user"_s, userId, u"account_data"_s, type});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    co_return co_await call;
}

QCoro::Task<void> setAccountData(Api& api, QString userId, QString type, nlohmann::ordered_json content,
    RequestOptions options)
{
    const QString path = Api::clientPath({u"user"_s, userId, u"account_data"_s, type});
    auto call = detail::requestOrdered(api, "PUT", path, content, std::move(options));
    co_await call;
}

QCoro::Task<json> getRoomAccountData(Api& api, QString userId, QString roomId, QString type, RequestOptions options)
{
    const QString path = Api::clientPath({u"user"_s, userId, u"rooms"_s, roomId, u"account_data"_s, type});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    co_return co_await call;
}

QCoro::Task<void> setRoomAccountData(Api& api, QString userId, QString roomId, QString type,
    nlohmann::ordered_json content, RequestOptions options)
{
    const QString path = Api::clientPath({u"user"_s, userId, u"rooms"_s, roomId, u"account_data"_s, type});
    auto call = detail::requestOrdered(api, "PUT", path, content, std::move(options));
    co_await call;
}

QCoro::Task<void> setMarkedUnread(Api& api, QString userId, QString roomId, bool unread, RequestOptions options)
{
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["unread"] = unread;
    const QString type = u"m.marked_unread"_s;
    auto call = setRoomAccountData(api, std::move(userId), std::move(roomId), type, std::move(content),
        std::move(options));
    co_await call;
}

std::vector<RoomTag> parseRoomTags(const json& answer)
{
    std::vector<RoomTag> tags;
    const nlohmann::json* map = zv::platform::json::findMember(answer, "tags");
    if (!map || !map->is_object())
        return tags;
    for (const auto& [name, entry] : map->items()) {
        RoomTag tag{zv::platform::json::toQString(name), std::nullopt};
        if (const nlohmann::json* order = zv::platform::json::findMember(entry, "order");
            order && order->is_number()) {
            tag.order = order->get<double>();
        }
        tags.push_back(std::move(tag));
    }
    std::sort(tags.begin(), tags.end(), [](const RoomTag& a, const RoomTag& b) { return a.name < b.name; });
    return tags;
}

QCoro::Task<std::vector<RoomTag>> getRoomTags(Api& api, QString userId, QString roomId, RequestOptions options)
{
    const QString path = Api::clientPath({u"user"_s, userId, u"rooms"_s, roomId, u"tags"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const json answer = co_await call;
    co_return parseRoomTags(answer);
}

QCoro::Task<void> setRoomTag(Api& api, QString userId, QString roomId, QString tag, std::optional<double> order,
    RequestOptions options)
{
    json body = json::object();
    if (order)
        body["order"] = *order;
    const QString path = Api::clientPath({u"user"_s, userId, u"rooms"_s, roomId, u"tags"_s, tag});
    auto call = api.request("PUT", path, {}, std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<void> deleteRoomTag(Api& api, QString userId, QString roomId, QString tag, RequestOptions options)
{
    const QString path = Api::clientPath({u"user"_s, userId, u"rooms"_s, roomId, u"tags"_s, tag});
    auto call = api.request("DELETE", path, {}, std::nullopt, std::move(options));
    co_await call;
}

} // namespace matrix
