#include "platform/matrix/api/account_api.h"

#include "platform/json/qt_json.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

EmailTokenResponse EmailTokenResponse::fromJson(const nlohmann::json& json)
{
    return {pj::readString(json, "sid"), pj::readString(json, "submit_url")};
}

std::vector<Threepid> Threepid::listFromJson(const nlohmann::json& json)
{
    std::vector<Threepid> result;
    const auto* threepids = pj::findMember(json, "threepids");
    if (!threepids || !threepids->is_array())
        return result;
    for (const auto& item : *threepids) {
        Threepid threepid{pj::readString(item, "medium"), pj::readString(item, "address"),
            pj::optInt64(item, "validated_at").value_or(0), pj::optInt64(item, "added_at").value_or(0)};
        if (!threepid.medium.isEmpty() && !threepid.address.isEmpty())
            result.push_back(std::move(threepid));
    }
    return result;
}

QString makeClientSecret()
{
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int kAlphabetSize = sizeof(kAlphabet) - 1;
    QString secret;
    secret.reserve(32);
    auto* random = QRandomGenerator::system();
    for (int i = 0; i < 32; ++i)
        secret.append(QLatin1Char(kAlphabet[random->bounded(kAlphabetSize)]));
    return secret;
}

QCoro::Task<LoginResponse> registerAccount(Api& api, RegisterRequest request, std::optional<nlohmann::json> auth,
    RequestOptions options)
{
    nlohmann::json body = nlohmann::json::object();
    if (!request.username.isEmpty())
        body["username"] = request.username.toStdString();
    if (!request.password.isEmpty())
        body["password"] = request.password.toStdString();
    if (!request.deviceId.isEmpty())
        body["device_id"] = request.deviceId.toStdString();
    if (!request.initialDeviceDisplayName.isEmpty())
        body["initial_device_display_name"] = request.initialDeviceDisplayName.toStdString();
    if (request.inhibitLogin)
        body["inhibit_login"] = true;
    if (request.requestRefreshToken)
        body["refresh_token"] = true;
    if (auth)
        body["auth"] = std::move(*auth);
    options.authenticated = false;
    const QString path = Api::clientPath({u"register"_s});
    const Query query = {{u"kind"_s, u"user"_s}};
    auto call = api.request("POST", path, query, std::move(body), std::move(options));
    const auto json = co_await call;
    LoginResponse response = LoginResponse::fromJson(json);
    if (response.userId.isEmpty())
        throw MatrixException::malformedResponse(200, u"The registration response has no user id"_s);
    co_return response;
}

QCoro::Task<EmailTokenResponse> requestEmailToken(Api& api, EmailTokenPurpose purpose, EmailTokenRequest request,
    RequestOptions options)
{
    QString path;
    switch (purpose) {
    case EmailTokenPurpose::Registration:
        path = Api::clientPath({u"register"_s, u"email"_s, u"requestToken"_s});
        options.authenticated = false;
        break;
    case EmailTokenPurpose::PasswordReset:
        path = Api::clientPath({u"account"_s, u"password"_s, u"email"_s, u"requestToken"_s});
        options.authenticated = false;
        break;
    case EmailTokenPurpose::AddThreepid:
        path = Api::clientPath({u"account"_s, u"3pid"_s, u"email"_s, u"requestToken"_s});
        break;
    }
    nlohmann::json body = {
        {"client_secret", request.clientSecret.toStdString()},
        {"email", request.email.toStdString()},
        {"send_attempt", request.sendAttempt},
    };
    if (!request.nextLink.isEmpty())
        body["next_link"] = request.nextLink.toStdString();
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    const auto json = co_await call;
    EmailTokenResponse response = EmailTokenResponse::fromJson(json);
    if (response.sid.isEmpty())
        throw MatrixException::malformedResponse(200, u"The token request response has no sid"_s);
    co_return response;
}

QCoro::Task<void> changePassword(Api& api, QString newPassword, bool logoutDevices,
    std::optional<nlohmann::json> auth, RequestOptions options)
{
    nlohmann::json body = {{"new_password", newPassword.toStdString()}, {"logout_devices", logoutDevices}};
    if (auth)
        body["auth"] = std::move(*auth);
    const QString path = Api::clientPath({u"account"_s, u"password"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<void> deactivateAccount(Api& api, bool erase, std::optional<nlohmann::json> auth, RequestOptions options)
{
    nlohmann::json body = {{"erase", erase}};
    if (auth)
        body["auth"] = std::move(*auth);
    const QString path = Api::clientPath({u"account"_s, u"deactivate"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<std::vector<Threepid>> getThreepids(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"account"_s, u"3pid"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return Threepid::listFromJson(answer);
}

} // namespace matrix
