#pragma once

#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Registration and the account itself: email validation tokens, password, deactivation, third-party ids.
// The calls that take `auth` are user-interactive auth endpoints: run them through withUia (uia.h), or read
// the 401 from the MatrixException they throw.
namespace matrix {

struct RegisterRequest {
    QString username;
    QString password;
    QString deviceId;
    QString initialDeviceDisplayName;
    bool inhibitLogin = false;
    bool requestRefreshToken = false;
};

// What an email validation token request is for; each has its own endpoint.
enum class EmailTokenPurpose { Registration, PasswordReset, AddThreepid };

struct EmailTokenRequest {
    QString clientSecret;  // makeClientSecret()
    QString email;
    int sendAttempt = 1;   // raise it to make the server send another mail
    QString nextLink;      // optional page the mail's link leads to after validation
};

struct EmailTokenResponse {
    QString sid;
    QString submitUrl;

    static EmailTokenResponse fromJson(const nlohmann::json& json);
};

struct Threepid {
    QString medium;
    QString address;
    qint64 validatedAt = 0;
    qint64 addedAt = 0;

    static std::vector<Threepid> listFromJson(const nlohmann::json& json);
};

// A random client secret for validation sessions: 32 characters of [0-9a-zA-Z], from the system's source.
QString makeClientSecret();

// POST /register (kind=user). A registration that needs auth throws MatrixException 401 with the UIA state.
QCoro::Task<LoginResponse> registerAccount(Api& api, RegisterRequest request,
    std::optional<nlohmann::json> auth = std::nullopt, RequestOptions options = {});

// POST /register/email/requestToken, /account/password/email/requestToken or
// /account/3pid/email/requestToken. M_THREEPID_NOT_FOUND and M_THREEPID_IN_USE come out as MatrixException.
QCoro::Task<EmailTokenResponse> requestEmailToken(Api& api, EmailTokenPurpose purpose, EmailTokenRequest request,
    RequestOptions options = {});

// POST /account/password. Without a token on the Api this is the forgotten-password reset (auth with
// m.login.email.identity).
QCoro::Task<void> changePassword(Api& api, QString newPassword, bool logoutDevices,
    std::optional<nlohmann::json> auth = std::nullopt, RequestOptions options = {});

// POST /account/deactivate; erase asks the server to forget the user's messages too.
QCoro::Task<void> deactivateAccount(Api& api, bool erase, std::optional<nlohmann::json> auth = std::nullopt,
    RequestOptions options = {});

// GET /account/3pid.
QCoro::Task<std::vector<Threepid>> getThreepids(Api& api, RequestOptions options = {});

} // namespace matrix
