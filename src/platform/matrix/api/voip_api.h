#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

namespace matrix {

// GET /voip/turnServer. A server without TURN answers {}: no uris.
struct TurnServer {
    QString username;
    QString password;
    QStringList uris;
    qint64 ttl = 0;  // seconds

    static TurnServer fromJson(const nlohmann::json& json);
};

QCoro::Task<TurnServer> getTurnServer(Api& api, RequestOptions options = {});

} // namespace matrix
