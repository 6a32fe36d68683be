#include "core/matrix/accounts/matrix_credentials.h"

#include "core/matrix/accounts/local_date_time_text.h"
#include "platform/json/qt_json.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace zv {

namespace {

using platform::json::toQString;
using platform::json::toStdString;

// The first of the keys that holds a value other than null, as text; nothing when none does.
std::optional<QString> firstText(const nlohmann::json& json, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null())
            continue;
        if (!found->is_string())
            throw std::invalid_argument(std::string("MatrixCredentials: \"") + key + "\" is not text");
        return toQString(found->get<std::string>());
    }
    return std::nullopt;
}

} // namespace

MatrixCredentials MatrixCredentials::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("MatrixCredentials: not a JSON object");
    MatrixCredentials credentials;
    credentials.userId = firstText(json, {"userId", "user_id"}).value_or(QString());
    credentials.accessToken = firstText(json, {"accessToken", "access_token"}).value_or(QString());
    credentials.deviceId = firstText(json, {"deviceId", "device_id"}).value_or(QString());
    credentials.homeserver = firstText(json, {"homeserver", "homeserver_url", "homeServer"}).value_or(QString());
    credentials.refreshToken = firstText(json, {"refreshToken", "refresh_token"});
    if (const auto expiry = firstText(json, {"expiresAt", "expires_at"}))
        credentials.expiresAt = readLocalDateTime(*expiry);
    return credentials;
}

nlohmann::ordered_json MatrixCredentials::toJson() const
{
    nlohmann::ordered_json json;
    json["userId"] = toStdString(userId);
    json["accessToken"] = toStdString(accessToken);
    json["deviceId"] = toStdString(deviceId);
    json["homeserver"] = toStdString(homeserver);
    if (refreshToken)
        json["refreshToken"] = toStdString(*refreshToken);
    if (expiresAt)
        json["expiresAt"] = toStdString(writeLocalDateTime(*expiresAt));
    return json;
}

} // namespace zv
