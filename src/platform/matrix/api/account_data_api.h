#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Account data (global and per room) and room tags, which the server keeps per user. The user id is the
// logged-in user's own; the server refuses others with M_FORBIDDEN. Each call throws MatrixException or
// NetworkError; reading a type that was never set throws M_NOT_FOUND.
namespace matrix {

// GET /user/{userId}/account_data/{type}: the content.
QCoro::Task<nlohmann::json> getAccountData(Api& api, QString userId, QString type, RequestOptions options = {});
// PUT /user/{userId}/account_data/{type}; the content is sent in its own key order.
QCoro::Task<void> setAccountData(Api& api, QString userId, QString type, nlohmann::ordered_json content,
    RequestOptions options = {});

// GET / PUT /user/{userId}/rooms/{roomId}/account_data/{type}.
QCoro::Task<nlohmann::json> getRoomAccountData(Api& api, QString userId, QString roomId, QString type,
    RequestOptions options = {});
QCoro::Task<void> setRoomAccountData(Api& api, QString userId, QString roomId, QString type,
    nlohmann::ordered_json content, RequestOptions options = {});

// The room account data m.marked_unread {"unread": unread}.
QCoro::Task<void> setMarkedUnread(Api& api, QString userId, QString roomId, bool unread, RequestOptions options = {});

// A room tag ("m.favourite", "m.lowpriority", or a custom one) with its optional order in [0, 1].
struct RoomTag {
    QString name;
    std::optional<double> order;
};

// Tolerant reading of a {"tags": {name: {"order": n}}} object (the answer of GET .../tags and the content of
// the m.tag account data): entries that are not objects keep their name without order; a non-numeric order is
// dropped. Sorted by name.
std::vector<RoomTag> parseRoomTags(const nlohmann::json& json);

// GET /user/{userId}/rooms/{roomId}/tags.
QCoro::Task<std::vector<RoomTag>> getRoomTags(Api& api, QString userId, QString roomId, RequestOptions options = {});
// PUT /user/{userId}/rooms/{roomId}/tags/{tag} {"order": order} ({} without order).
QCoro::Task<void> setRoomTag(Api& api, QString userId, QString roomId, QString tag,
    std::optional<double> order = std::nullopt, RequestOptions options = {});
// DELETE /user/{userId}/rooms/{roomId}/tags/{tag}.
QCoro::Task<void> deleteRoomTag(Api& api, QString userId, QString roomId, QString tag, RequestOptions options = {});

} // namespace matrix
