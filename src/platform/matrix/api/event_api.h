#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Room events: reading one, paging through history (/messages, /context), relations and threads, sending and
// redacting. Event lists keep only elements that are objects; tokens the server leaves out stay unset. Each
// call throws MatrixException or NetworkError.
namespace matrix {

enum class Direction { Backward, Forward };

// "b" / "f".
QString toString(Direction direction);

// GET /rooms/{roomId}/event/{eventId}: the event as the server has it (M_NOT_FOUND when it is not visible).
QCoro::Task<nlohmann::json> getEvent(Api& api, QString roomId, QString eventId, RequestOptions options = {});

struct MessagesQuery {
    std::optional<QString> from;  // a prev_batch / end token; unset: from the newest (backward) or oldest event
    std::optional<QString> to;
    Direction dir = Direction::Backward;
    std::optional<int> limit;
    nlohmann::json filter;  // a RoomEventFilter, e.g. {"types": ["m.room.message"]}; null: none
};

struct MessagesPage {
    QString start;
    std::optional<QString> end;  // unset at the end of history: nothing more to ask for in that direction
    std::vector<nlohmann::json> chunk;
    std::vector<nlohmann::json> state;

    static MessagesPage fromJson(const nlohmann::json& json);
};

// GET /rooms/{roomId}/messages.
QCoro::Task<MessagesPage> getMessages(Api& api, QString roomId, MessagesQuery query = {}, RequestOptions options = {});

struct EventContext {
    nlohmann::json event;  // null when the answer had none
    std::vector<nlohmann::json> eventsBefore;  // newest first
    std::vector<nlohmann::json> eventsAfter;   // oldest first
    std::vector<nlohmann::json> state;
    std::optional<QString> start;
    std::optional<QString> end;

    static EventContext fromJson(const nlohmann::json& json);
};

// GET /rooms/{roomId}/context/{eventId}: the event with up to `limit` events around it.
QCoro::Task<EventContext> getEventContext(Api& api, QString roomId, QString eventId,
    std::optional<int> limit = std::nullopt, nlohmann::json filter = nullptr, RequestOptions options = {});

// PUT /rooms/{roomId}/send/{eventType}/{txnId}: the event id. The content goes out in its own key order.
// Sending again with the same transaction id is a retry: the server answers with the first event's id.
// A second identical reaction throws MatrixException M_DUPLICATE_ANNOTATION.
QCoro::Task<QString> sendEvent(Api& api, QString roomId, QString eventType, QString txnId,
    nlohmann::ordered_json content, RequestOptions options = {});

// PUT /rooms/{roomId}/redact/{eventId}/{txnId} with an optional reason: the redaction event's id.
QCoro::Task<QString> redactEvent(Api& api, QString roomId, QString eventId, QString txnId,
    std::optional<QString> reason = std::nullopt, RequestOptions options = {});

struct RelationsQuery {
    std::optional<QString> relType;    // e.g. "m.thread", "m.annotation", "m.replace"
    std::optional<QString> eventType;  // only with relType
    std::optional<QString> from;
    std::optional<QString> to;
    std::optional<int> limit;
    Direction dir = Direction::Backward;
    std::optional<bool> recurse;
};

struct RelationsPage {
    std::vector<nlohmann::json> chunk;
    std::optional<QString> nextBatch;
    std::optional<QString> prevBatch;

    static RelationsPage fromJson(const nlohmann::json& json);
};

// GET /_matrix/client/v1/rooms/{roomId}/relations/{eventId}[/{relType}[/{eventType}]]. The related events
// only, not the parent. An eventType without relType throws std::invalid_argument.
QCoro::Task<RelationsPage> getRelations(Api& api, QString roomId, QString eventId, RelationsQuery query = {},
    RequestOptions options = {});

enum class ThreadInclude { All, Participated };

struct ThreadsPage {
    std::vector<nlohmann::json> chunk;  // thread roots, most recently active first
    std::optional<QString> nextBatch;

    static ThreadsPage fromJson(const nlohmann::json& json);
};

// GET /_matrix/client/v1/rooms/{roomId}/threads?include=&limit=&from=.
QCoro::Task<ThreadsPage> getThreads(Api& api, QString roomId, ThreadInclude include = ThreadInclude::All,
    std::optional<int> limit = std::nullopt, std::optional<QString> from = std::nullopt, RequestOptions options = {});

} // namespace matrix
