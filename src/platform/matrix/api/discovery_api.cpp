#include "platform/matrix/api/discovery_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

namespace {

QUrl baseUrlOf(const nlohmann::json& json, std::string_view section)
{
    const auto* member = pj::findMember(json, section);
    if (!member)
        return {};
    QUrl url(pj::readString(*member, "base_url"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https"_s && scheme != u"http"_s) || url.host().isEmpty())
        return {};
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

bool capabilityEnabled(const nlohmann::json& capabilities, std::string_view name, bool fallback)
{
    const auto* capability = pj::findMember(capabilities, name);
    return capability ? pj::optBool(*capability, "enabled").value_or(fallback) : fallback;
}

bool isMissingEndpoint(const MatrixException& error)
{
    return error.isUnrecognized() || error.status() == 404 || error.status() == 405;
}

} // namespace

WellKnown WellKnown::fromJson(const nlohmann::json& json)
{
    WellKnown result;
    result.homeserverBaseUrl = baseUrlOf(json, "m.homeserver");
    result.identityServerBaseUrl = baseUrlOf(json, "m.identity_server");
    if (json.is_object())
        result.raw = json;
    return result;
}

LoginFlows LoginFlows::fromJson(const nlohmann::json& json)
{
    LoginFlows result;
    const auto* flows = pj::findMember(json, "flows");
    if (!flows || !flows->is_array())
        return result;
    for (const auto& item : *flows) {
        LoginFlow flow;
        flow.type = pj::readString(item, "type");
        if (flow.type.isEmpty())
            continue;
        flow.getLoginToken = pj::optBool(item, "get_login_token").value_or(false);
        if (const auto* providers = pj::findMember(item, "identity_providers"); providers && providers->is_array()) {
            for (const auto& provider : *providers) {
                IdentityProvider idp{pj::readString(provider, "id"), pj::readString(provider, "name"),
                    pj::readString(provider, "icon"), pj::readString(provider, "brand")};
                if (!idp.id.isEmpty())
                    flow.identityProviders.push_back(std::move(idp));
            }
        }
        result.flows.push_back(std::move(flow));
    }
    return result;
}

bool LoginFlows::supports(const QString& type) const
{
    return std::any_of(flows.begin(), flows.end(), [&](const LoginFlow& flow) { return flow.type == type; });
}

Capabilities Capabilities::fromJson(const nlohmann::json& json)
{
    Capabilities result;
    const auto* capabilities = pj::findMember(json, "capabilities");
    if (!capabilities || !capabilities->is_object())
        return result;
    result.raw = *capabilities;
    result.changePassword = capabilityEnabled(*capabilities, "m.change_password", true);
    result.setDisplayName = capabilityEnabled(*capabilities, "m.set_displayname", true);
    result.setAvatarUrl = capabilityEnabled(*capabilities, "m.set_avatar_url", true);
    result.threepidChanges = capabilityEnabled(*capabilities, "m.3pid_changes", true);
    result.getLoginToken = capabilityEnabled(*capabilities, "m.get_login_token", false);
    result.profileFields = capabilityEnabled(*capabilities, "m.profile_fields", false)
        || capabilityEnabled(*capabilities, "uk.tcpip.msc4133.profile_fields", false);
    if (const auto* versions = pj::findMember(*capabilities, "m.room_versions"))
        result.defaultRoomVersion = pj::readString(*versions, "default");
    return result;
}

AuthMetadata AuthMetadata::fromJson(const nlohmann::json& json)
{
    AuthMetadata result;
    result.issuer = pj::readString(json, "issuer");
    result.accountManagementUri = QUrl(pj::readString(json, "account_management_uri"), QUrl::StrictMode);
    if (json.is_object())
        result.raw = json;
    return result;
}

QCoro::Task<std::optional<WellKnown>> getWellKnown(Api& api, RequestOptions options)
{
    options.authenticated = false;
    try {
        const QString path = Api::path({u".well-known"_s, u"matrix"_s, u"client"_s});
        auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
        const auto json = co_await call;
        co_return WellKnown::fromJson(json);
    } catch (const MatrixException& error) {
        if (error.status() != 404)
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<ServerVersions> getVersions(Api& api, RequestOptions options)
{
    const QString path = u"/_matrix/client/versions"_s;
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const auto json = co_await call;
    ServerVersions versions = ServerVersions::fromJson(json);
    api.setServerVersions(versions);
    co_return versions;
}

QCoro::Task<ServerVersions> knownVersions(Api& api, RequestOptions options)
{
    if (api.serverVersions()) {
        // Through a local copy: GCC 12 may move a value returned straight from another object out of it.
        ServerVersions known = *api.serverVersions();
        co_return known;
    }
    auto call = getVersions(api, std::move(options));
    co_return co_await call;
}

QCoro::Task<LoginFlows> getLoginFlows(Api& api, RequestOptions options)
{
    options.authenticated = false;
    const QString path = Api::clientPath({u"login"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return LoginFlows::fromJson(answer);
}

QCoro::Task<RegistrationProbe> probeRegistration(Api& api, RequestOptions options)
{
    options.authenticated = false;
    RegistrationProbe probe;
    try {
        const QString path = Api::clientPath({u"register"_s});
        const nlohmann::json body = nlohmann::json::object();
        auto call = api.request("POST", path, {}, body, std::move(options));
        co_await call;
        // A server that registers without any auth is out of protocol; report it as open with no stages.
        probe.outcome = RegistrationProbe::Outcome::Available;
        co_return probe;
    } catch (const MatrixException& error) {
        probe.errcode = error.errcode();
        probe.error = error.error();
        if (auto uia = UiaState::fromException(error)) {
            probe.outcome = RegistrationProbe::Outcome::Available;
            probe.uia = std::move(*uia);
        } else if (error.isRateLimited()) {
            probe.outcome = RegistrationProbe::Outcome::RateLimited;
            probe.retryAfterMs = error.retryAfterMs();
        } else if (error.status() == 403) {
            probe.outcome = RegistrationProbe::Outcome::Disabled;
        } else if (isMissingEndpoint(error)) {
            probe.outcome = RegistrationProbe::Outcome::Unrecognized;
        } else {
            throw;
        }
    }
    co_return probe;
}

QCoro::Task<Capabilities> getCapabilities(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"capabilities"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return Capabilities::fromJson(answer);
}

QCoro::Task<std::optional<AuthMetadata>> getAuthMetadata(Api& api, RequestOptions options)
{
    options.authenticated = false;
    try {
        const QString path = Api::clientPath({u"auth_metadata"_s}, u"v1"_s);
        auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
        const nlohmann::json answer = co_await call;
        co_return AuthMetadata::fromJson(answer);
    } catch (const MatrixException& error) {
        if (!isMissingEndpoint(error))
            throw;
    }
    co_return std::nullopt;
}

} // namespace matrix
