#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

namespace matrix {

// GET /presence/{userId}/status.
struct Presence {
    QString presence;  // "online", "unavailable", "offline" (or what the server sends)
    QString statusMsg;
    std::optional<qint64> lastActiveAgo;
    bool currentlyActive = false;

    static Presence fromJson(const nlohmann::json& json);
};

QCoro::Task<Presence> getPresence(Api& api, QString userId, RequestOptions options = {});
// PUT /presence/{userId}/status; an empty statusMsg clears the message.
QCoro::Task<void> setPresence(Api& api, QString userId, QString presence, QString statusMsg = {},
    RequestOptions options = {});

} // namespace matrix
