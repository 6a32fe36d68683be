#include "platform/matrix/api/auth_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

LoginResponse LoginResponse::fromJson(const nlohmann::json& json)
{
    LoginResponse result;
    result.userId = pj::readString(json, "user_id");
    result.accessToken = pj::readString(json, "access_token");
    result.deviceId = pj::readString(json, "device_id");
    result.refreshToken = pj::readString(json, "refresh_token");
    result.expiresInMs = pj::optInt64(json, "expires_in_ms");
    result.homeServer = pj::readString(json, "home_server");
    if (const auto* wellKnown = pj::findMember(json, "well_known"); wellKnown && wellKnown->is_object())
        result.wellKnown = WellKnown::fromJson(*wellKnown);
    return result;
}

WhoAmI WhoAmI::fromJson(const nlohmann::json& json)
{
    return {pj::readString(json, "user_id"), pj::readString(json, "device_id"),
        pj::optBool(json, "is_guest").value_or(false)};
}

LoginToken LoginToken::fromJson(const nlohmann::json& json)
{
    return {pj::readString(json, "login_token"), pj::optInt64(json, "expires_in_ms").value_or(0)};
}

namespace {

QCoro::Task<LoginResponse> login(Api& api, nlohmann::json body, LoginDevice device, RequestOptions options)
{
    if (!device.deviceId.isEmpty())
        body["device_id"] = device.deviceId.toStdString();
    if (!device.initialDisplayName.isEmpty())
        body["initial_device_display_name"] = device.initialDisplayName.toStdString();
    if (device.requestRefreshToken)
        body["refresh_token"] = true;
    options.authenticated = false;
    const QString path = Api::clientPath({u"login"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    const auto json = co_await call;
    LoginResponse response = LoginResponse::fromJson(json);
    if (response.accessToken.isEmpty() || response.userId.isEmpty())
        throw MatrixException::malformedResponse(200, u"The login response has no access token or user id"_s);
    co_return response;
}

} // namespace

QCoro::Task<LoginResponse> loginWithPassword(Api& api, QString user, QString password, LoginDevice device,
    RequestOptions options)
{
    nlohmann::json body = {
        {"type", "m.login.password"},
        {"identifier", {{"type", "m.id.user"}, {"user", user.toStdString()}}},
        {"password", password.toStdString()},
    };
    auto call = login(api, std::move(body), std::move(device), std::move(options));
    co_return co_await call;
}

QCoro::Task<LoginResponse> loginWithToken(Api& api, QString token, LoginDevice device, RequestOptions options)
{
    nlohmann::json body = {{"type", "m.login.token"}, {"token", token.toStdString()}};
    auto call = login(api, std::move(body), std::move(device), std::move(options));
    co_return co_await call;
}

QUrl ssoRedirectUrl(const Api& api, const QString& redirectUrl, const QString& idpId)
{
    const QString path = idpId.isEmpty() ? Api::clientPath({u"login"_s, u"sso"_s, u"redirect"_s})
                                         : Api::clientPath({u"login"_s, u"sso"_s, u"redirect"_s, idpId});
    return api.url(path, {{u"redirectUrl"_s, redirectUrl}});
}

QCoro::Task<void> logout(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"logout"_s});
    const nlohmann::json body = nlohmann::json::object();
    auto call = api.request("POST", path, {}, body, std::move(options));
    co_await call;
}

QCoro::Task<void> logoutAll(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"logout"_s, u"all"_s});
    const nlohmann::json body = nlohmann::json::object();
    auto call = api.request("POST", path, {}, body, std::move(options));
    co_await call;
}

QCoro::Task<WhoAmI> whoami(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"account"_s, u"whoami"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return WhoAmI::fromJson(answer);
}

QCoro::Task<LoginToken> generateLoginToken(Api& api, std::optional<nlohmann::json> auth, RequestOptions options)
{
    nlohmann::json body = nlohmann::json::object();
    if (auth)
        body["auth"] = std::move(*auth);
    const QString path = Api::clientPath({u"login"_s, u"get_token"_s}, u"v1"_s);
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    const nlohmann::json answer = co_await call;
    co_return LoginToken::fromJson(answer);
}

} // namespace matrix
