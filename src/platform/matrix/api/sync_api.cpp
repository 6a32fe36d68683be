#include "platform/matrix/api/sync_api.h"

#include "platform/json/qt_json.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace matrix {

namespace {

ApiRequest syncRequest(SyncRequest request, RequestOptions options)
{
    Query query;
    if (!request.filter.isEmpty())
        query.emplace_back(u"filter"_s, request.filter);
    if (!request.since.isEmpty())
        query.emplace_back(u"since"_s, request.since);
    if (request.fullState)
        query.emplace_back(u"full_state"_s, u"true"_s);
    if (request.setPresence)
        query.emplace_back(u"set_presence"_s, *request.setPresence);
    if (request.timeout)
        query.emplace_back(u"timeout"_s, QString::number(request.timeout->count()));
    if (!options.timeout) {
        const auto longPoll = request.timeout.value_or(std::chrono::milliseconds(0));
        if (request.since.isEmpty())
            options.timeout = kInitialSyncRequestTimeout;
        else
            options.timeout = std::max(kSyncRequestTimeout, longPoll + kSyncRequestMargin);
    }
    ApiRequest out;
    out.method = "GET";
    out.path = Api::clientPath({u"sync"_s});
    out.query = std::move(query);
    out.options = std::move(options);
    return out;
}

} // namespace

QCoro::Task<json> sync(Api& api, SyncRequest request, RequestOptions options)
{
    auto call = api.requestJson(syncRequest(std::move(request), std::move(options)));
    co_return co_await call;
}

QCoro::Task<JsonResponse> syncWithBody(Api& api, SyncRequest request, RequestOptions options)
{
    auto call = api.requestJsonWithBody(syncRequest(std::move(request), std::move(options)));
    co_return co_await call;
}

json lazyLoadMembersFilter()
{
    json filter = json::object();
    filter["room"]["state"]["lazy_load_members"] = true;
    return filter;
}

QCoro::Task<QString> uploadFilter(Api& api, QString userId, json filter, RequestOptions options)
{
    const QString path = Api::clientPath({u"user"_s, userId, u"filter"_s});
    auto call = api.request("POST", path, {}, std::move(filter), std::move(options));
    const json answer = co_await call;
    co_return zv::platform::json::readString(answer, "filter_id");
}

} // namespace matrix
