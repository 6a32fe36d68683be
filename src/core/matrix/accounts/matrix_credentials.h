#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zv {

// One session as the Matrix service stores it (the secure item "matrix_credentials" and the sessions it
// restores from).
struct MatrixCredentials
{
    QString userId;
    QString accessToken;
    QString deviceId;
    QString homeserver;
    std::optional<QString> refreshToken;
    std::optional<QDateTime> expiresAt; // local time

    // Reads the camel-case keys, and where one is missing or null the older forms: "user_id", "access_token",
    // "device_id", "homeserver_url" then "homeServer", "refresh_token", "expires_at". Missing texts read as
    // empty; an expiry text that is not a date reads as none. Throws std::invalid_argument when the value is
    // not an object or a field holds something other than text (a format error of the whole record).
    static MatrixCredentials fromJson(const nlohmann::json& json);
    // {"userId", "accessToken", "deviceId", "homeserver"} in this order, then "refreshToken" and "expiresAt"
    // (local ISO-8601 text) only when present.
    nlohmann::ordered_json toJson() const;

    bool operator==(const MatrixCredentials&) const = default;
};

} // namespace zv
