#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// The homeserver's admin API (Synapse) as far as the client reads it, and reporting content.
namespace matrix {

// GET /_synapse/admin/v2/users/{userId}.
struct AdminUserInfo {
    QString userId;  // "name"
    QString displayName;
    QString avatarUrl;
    bool admin = false;
    bool deactivated = false;
    bool locked = false;
    // Milliseconds since the epoch; servers have sent seconds here, which are scaled up.
    std::optional<qint64> creationTsMs;
    nlohmann::json raw = nlohmann::json::object();

    static AdminUserInfo fromJson(const nlohmann::json& json);
};

// Needs an admin's token: others get MatrixException M_FORBIDDEN (403).
QCoro::Task<AdminUserInfo> getAdminUser(Api& api, QString userId, RequestOptions options = {});

// POST /rooms/{roomId}/report/{eventId} {reason[, score]}; the reporter must be in the room.
QCoro::Task<void> reportEvent(Api& api, QString roomId, QString eventId, QString reason,
    std::optional<int> score = std::nullopt, RequestOptions options = {});

} // namespace matrix
