#pragma once

#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/matrix_api.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// Logging in and out. Login calls do not change the Api's token: the caller keeps the session it got and
// sets api.setAccessToken(response.accessToken) when it means to use it.
namespace matrix {

// The session a login or registration opened.
struct LoginResponse {
    QString userId;
    QString accessToken;   // empty after a registration with inhibit_login
    QString deviceId;
    QString refreshToken;  // only when the server issued one
    std::optional<qint64> expiresInMs;
    QString homeServer;
    std::optional<WellKnown> wellKnown;

    static LoginResponse fromJson(const nlohmann::json& json);
};

struct WhoAmI {
    QString userId;
    QString deviceId;
    bool isGuest = false;

    static WhoAmI fromJson(const nlohmann::json& json);
};

struct LoginToken {
    QString token;
    qint64 expiresInMs = 0;

    static LoginToken fromJson(const nlohmann::json& json);
};

// Options shared by the login calls.
struct LoginDevice {
    QString deviceId;           // reuse a device; the server makes one when empty
    QString initialDisplayName;
    bool requestRefreshToken = false;
};

// POST /login with m.login.password and an m.id.user identifier (localpart or full user id).
// A wrong password throws MatrixException M_FORBIDDEN.
QCoro::Task<LoginResponse> loginWithPassword(Api& api, QString user, QString password, LoginDevice device = {},
    RequestOptions options = {});
// POST /login with m.login.token (after SSO, or a token from /login/get_token).
QCoro::Task<LoginResponse> loginWithToken(Api& api, QString token, LoginDevice device = {}, RequestOptions options = {});

// /_matrix/client/v3/login/sso/redirect[/{idpId}]?redirectUrl=<encoded>: open it in a browser.
QUrl ssoRedirectUrl(const Api& api, const QString& redirectUrl, const QString& idpId = {});

// POST /logout: ends the session of the Api's token. The token stays set on the Api.
QCoro::Task<void> logout(Api& api, RequestOptions options = {});
// POST /logout/all: ends every session of the user.
QCoro::Task<void> logoutAll(Api& api, RequestOptions options = {});

QCoro::Task<WhoAmI> whoami(Api& api, RequestOptions options = {});

// POST /_matrix/client/v1/login/get_token, a user-interactive auth endpoint (use withUia). Servers that do not
// issue login tokens answer 404 / M_UNRECOGNIZED.
QCoro::Task<LoginToken> generateLoginToken(Api& api, std::optional<nlohmann::json> auth = std::nullopt,
    RequestOptions options = {});

} // namespace matrix
