#include "platform/matrix/api/event_api.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/api_detail.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::optString;
using zv::platform::json::readString;

namespace matrix {

namespace {

QString filterText(const json& filter)
{
    return zv::platform::json::toQString(filter.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace

QString toString(Direction direction)
{
    return direction == Direction::Forward ? u"f"_s : u"b"_s;
}

QCoro::Task<json> getEvent(Api& api, QString roomId, QString eventId, RequestOptions options)
{
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"event"_s, eventId});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    co_return co_await call;
}

MessagesPage MessagesPage::fromJson(const json& json)
{
    MessagesPage page;
    page.start = readString(json, "start");
    page.end = optString(json, "end");
    page.chunk = detail::objectArray(json, "chunk");
    page.state = detail::objectArray(json, "state");
    return page;
}

QCoro::Task<MessagesPage> getMessages(Api& api, QString roomId, MessagesQuery query, RequestOptions options)
{
    Query params;
    if (query.from)
        params.emplace_back(u"from"_s, *query.from);
    if (query.to)
        params.emplace_back(u"to"_s, *query.to);
    params.emplace_back(u"dir"_s, toString(query.dir));
    if (query.limit)
        params.emplace_back(u"limit"_s, QString::number(*query.limit));
    if (!query.filter.is_null())
        params.emplace_back(u"filter"_s, filterText(query.filter));
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"messages"_s});
    auto call = api.request("GET", path, std::move(params), std::nullopt, std::move(options));
    const json answer = co_await call;
    co_return MessagesPage::fromJson(answer);
}

EventContext EventContext::fromJson(const json& json)
{
    EventContext context;
    if (const nlohmann::json* event = zv::platform::json::findMember(json, "event"); event && event->is_object())
        context.event = *event;
    context.eventsBefore = detail::objectArray(json, "events_before");
    context.eventsAfter = detail::objectArray(json, "events_after");
    context.state = detail::objectArray(json, "state");
    context.start = optString(json, "start");
    context.end = optString(json, "end");
    return context;
}

QCoro::Task<EventContext> getEventContext(Api& api, QString roomId, QString eventId, std::optional<int> limit,
    json filter, RequestOptions options)
{
    Query params;
    if (limit)
        params.emplace_back(u"limit"_s, QString::number(*limit));
    if (!filter.is_null())
        params.emplace_back(u"filter"_s, filterText(filter));
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"context"_s, eventId});
    auto call = api.request("GET", path, std::move(params), std::nullopt, std::move(options));
    const json answer = co_await call;
    co_return EventContext::fromJson(answer);
}

QCoro::Task<QString> sendEvent(Api& api, QString roomId, QString eventType, QString txnId,
    nlohmann::ordered_json content, RequestOptions options)
{
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"send"_s, eventType, txnId});
    auto call = detail::requestOrdered(api, "PUT", path, content, std::move(options));
    const json answer = co_await call;
    co_return readString(answer, "event_id");
}

QCoro::Task<QString> redactEvent(Api& api, QString roomId, QString eventId, QString txnId,
    std::optional<QString> reason, RequestOptions options)
{
    json body = json::object();
    if (reason)
        body["reason"] = zv::platform::json::toStdString(*reason);
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"redact"_s, eventId, txnId});
    auto call = api.request("PUT", path, {}, std::move(body), std::move(options));
    const json answer = co_await call;
    co_return readString(answer, "event_id");
}

RelationsPage RelationsPage::fromJson(const json& json)
{
    return {detail::objectArray(json, "chunk"), optString(json, "next_batch"), optString(json, "prev_batch")};
}

QCoro::Task<RelationsPage> getRelations(Api& api, QString roomId, QString eventId, RelationsQuery query,
    RequestOptions options)
{
    if (query.eventType && !query.relType)
        throw std::invalid_argument("relations filtered by event type need a relation type");
    QStringList segments{u"_matrix"_s, u"client"_s, u"v1"_s, u"rooms"_s, roomId, u"relations"_s, eventId};
    if (query.relType)
        segments.push_back(*query.relType);
    if (query.eventType)
        segments.push_back(*query.eventType);
    Query params;
    if (query.from)
        params.emplace_back(u"from"_s, *query.from);
    if (query.to)
        params.emplace_back(u"to"_s, *query.to);
    if (query.limit)
        params.emplace_back(u"limit"_s, QString::number(*query.limit));
    params.emplace_back(u"dir"_s, toString(query.dir));
    if (query.recurse) {
        if (*query.recurse)
            params.emplace_back(u"recurse"_s, u"true"_s);
        else
            params.emplace_back(u"recurse"_s, u"false"_s);
    }
    const QString path = Api::path(segments);
    auto call = api.request("GET", path, std::move(params), std::nullopt, std::move(options));
    const json answer = co_await call;
    co_return RelationsPage::fromJson(answer);
}

ThreadsPage ThreadsPage::fromJson(const json& json)
{
    return {detail::objectArray(json, "chunk"), optString(json, "next_batch")};
}

QCoro::Task<ThreadsPage> getThreads(Api& api, QString roomId, ThreadInclude include, std::optional<int> limit,
    std::optional<QString> from, RequestOptions options)
{
    Query params;
    if (include == ThreadInclude::Participated)
        params.emplace_back(u"include"_s, u"participated"_s);
    else
        params.emplace_back(u"include"_s, u"all"_s);
    if (limit)
        params.emplace_back(u"limit"_s, QString::number(*limit));
    if (from)
        params.emplace_back(u"from"_s, *from);
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"threads"_s}, u"v1"_s);
    auto call = api.request("GET", path, std::move(params), std::nullopt, std::move(options));
    const json answer = co_await call;
    co_return ThreadsPage::fromJson(answer);
}

} // namespace matrix
