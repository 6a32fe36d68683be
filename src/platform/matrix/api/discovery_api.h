#pragma once

#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/server_versions.h"
#include "platform/matrix/api/uia.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Discovery and probes that run before (or right after) login: where the homeserver is, what it speaks, how
// one logs in or registers there, and what the account may change. All take the Api whose homeserver URL is
// asked; each throws MatrixException or NetworkError unless it says otherwise.
namespace matrix {

// /.well-known/matrix/client.
struct WellKnown {
    // Only an http(s) URL with a host; trailing slashes removed. Invalid when absent or unusable.
    QUrl homeserverBaseUrl;
    QUrl identityServerBaseUrl;
    nlohmann::json raw = nlohmann::json::object();

    static WellKnown fromJson(const nlohmann::json& json);
};

struct IdentityProvider {
    QString id;
    QString name;
    QString icon;
    QString brand;
};

struct LoginFlow {
    QString type;                  // "m.login.password", "m.login.sso", "m.login.token" ...
    bool getLoginToken = false;    // m.login.token: the server issues tokens through /login/get_token
    std::vector<IdentityProvider> identityProviders;  // m.login.sso
};

struct LoginFlows {
    std::vector<LoginFlow> flows;

    static LoginFlows fromJson(const nlohmann::json& json);
    bool supports(const QString& type) const;
};

// The answer to an empty POST /register: the flows to register with, or why registration is off.
struct RegistrationProbe {
    enum class Outcome {
        Available,     // 401 with flows: registration is open through these stages
        Disabled,      // 403: registration is switched off
        Unrecognized,  // 404 / M_UNRECOGNIZED: the server has no such endpoint (e.g. delegated auth)
        RateLimited,   // 429
    };
    Outcome outcome = Outcome::Disabled;
    UiaState uia;                         // Available
    std::optional<qint64> retryAfterMs;   // RateLimited
    QString errcode;
    QString error;
};

// GET /capabilities, with the defaults the protocol gives to capabilities a server leaves out.
struct Capabilities {
    bool changePassword = true;
    bool setDisplayName = true;
    bool setAvatarUrl = true;
    bool threepidChanges = true;
    bool getLoginToken = false;
    bool profileFields = false;
    QString defaultRoomVersion;
    nlohmann::json raw = nlohmann::json::object();

    static Capabilities fromJson(const nlohmann::json& json);
};

// GET /_matrix/client/v1/auth_metadata: the OAuth 2.0 server of a homeserver that delegates auth.
struct AuthMetadata {
    QString issuer;
    QUrl accountManagementUri;
    nlohmann::json raw = nlohmann::json::object();

    static AuthMetadata fromJson(const nlohmann::json& json);
};

// nullopt when the server has no well-known file (404). Unauthenticated.
QCoro::Task<std::optional<WellKnown>> getWellKnown(Api& api, RequestOptions options = {});
// GET /_matrix/client/versions; the answer is also kept in api.serverVersions().
QCoro::Task<ServerVersions> getVersions(Api& api, RequestOptions options = {});
// api.serverVersions() when known, otherwise getVersions.
QCoro::Task<ServerVersions> knownVersions(Api& api, RequestOptions options = {});
QCoro::Task<LoginFlows> getLoginFlows(Api& api, RequestOptions options = {});
// Errors other than the outcomes listed throw.
QCoro::Task<RegistrationProbe> probeRegistration(Api& api, RequestOptions options = {});
QCoro::Task<Capabilities> getCapabilities(Api& api, RequestOptions options = {});
// nullopt when the server does not delegate auth (404 / M_UNRECOGNIZED).
QCoro::Task<std::optional<AuthMetadata>> getAuthMetadata(Api& api, RequestOptions options = {});

} // namespace matrix
