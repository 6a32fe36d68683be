#include "platform/matrix/api/profile_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

namespace {

// Custom profile fields went stable in v1.16; before that servers offered them under an unstable prefix.
QString profileFieldPath(const Api& api, const QString& userId, const QString& key)
{
    const auto& versions = api.serverVersions();
    const bool unstableOnly = versions && !versions->supportsAtLeast(1, 16)
        && !versions->hasUnstableFeature(u"uk.tcpip.msc4133.stable"_s)
        && versions->hasUnstableFeature(u"uk.tcpip.msc4133"_s);
    if (unstableOnly)
        return u"/_matrix/client/unstable/uk.tcpip.msc4133"_s + Api::path({u"profile"_s, userId, key});
    return Api::clientPath({u"profile"_s, userId, key});
}

} // namespace

Profile Profile::fromJson(const nlohmann::json& json)
{
    Profile profile;
    profile.displayName = pj::readString(json, "displayname");
    profile.avatarUrl = pj::readString(json, "avatar_url");
    if (json.is_object())
        profile.fields = json;
    return profile;
}

QCoro::Task<Profile> getProfile(Api& api, QString userId, RequestOptions options)
{
    const QString path = Api::clientPath({u"profile"_s, userId});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return Profile::fromJson(answer);
}

QCoro::Task<void> setDisplayName(Api& api, QString userId, QString displayName, RequestOptions options)
{
    const nlohmann::json body = {{"displayname", displayName.toStdString()}};
    const QString path = Api::clientPath({u"profile"_s, userId, u"displayname"_s});
    auto call = api.request("PUT", path, {}, body, std::move(options));
    co_await call;
}

QCoro::Task<void> setAvatarUrl(Api& api, QString userId, QString avatarUrl, RequestOptions options)
{
    const nlohmann::json body = {{"avatar_url", avatarUrl.toStdString()}};
    const QString path = Api::clientPath({u"profile"_s, userId, u"avatar_url"_s});
    auto call = api.request("PUT", path, {}, body, std::move(options));
    co_await call;
}

QCoro::Task<std::optional<nlohmann::json>> getProfileField(Api& api, QString userId, QString key,
    RequestOptions options)
{
    nlohmann::json json;
    try {
        const QString path = profileFieldPath(api, userId, key);
        auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
        json = co_await call;
    } catch (const MatrixException& error) {
        if (error.status() != 404)
            throw;
        co_return std::nullopt;
    }
    const auto* value = pj::findMember(json, key.toStdString());
    if (!value)
        co_return std::nullopt;
    co_return *value;
}

QCoro::Task<void> setProfileField(Api& api, QString userId, QString key, nlohmann::json value, RequestOptions options)
{
    nlohmann::json body = nlohmann::json::object();
    body[key.toStdString()] = std::move(value);
    const QString path = profileFieldPath(api, userId, key);
    auto call = api.request("PUT", path, {}, std::move(body), std::move(options));
    co_await call;
}

} // namespace matrix
