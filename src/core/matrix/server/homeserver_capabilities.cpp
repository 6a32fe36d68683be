#include "core/matrix/server/homeserver_capabilities.h"

#include "platform/json/qt_json.h"

#include <QStringDecoder>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv {

namespace pj = platform::json;

namespace {

// The charset parameter of Content-Type; UTF-8 when none or an unknown one is named.
QByteArray bodyAsUtf8(const ProbeAnswer& answer)
{
    const QByteArray contentType = answer.headers.value("Content-Type");
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray charset = trimmed.mid(8).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid())
            break;
        return decoder.decode(answer.body).operator QString().toUtf8();
    }
    return answer.body;
}

// The body as a JSON object; none for an empty body, invalid JSON or another JSON value.
std::optional<nlohmann::json> decodeObject(const ProbeAnswer& answer)
{
    auto json = pj::parseJson(bodyAsUtf8(answer));
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

std::vector<nlohmann::json> flowList(const nlohmann::json* flows)
{
    std::vector<nlohmann::json> list;
    if (!flows || !flows->is_array())
        return list;
    for (const auto& flow : *flows) {
        if (flow.is_object())
            list.push_back(flow);
    }
    return list;
}

bool hasValidRegistrationFlow(const std::vector<nlohmann::json>& flows)
{
    for (const auto& flow : flows) {
        const auto* stages = pj::findMember(flow, "stages");
        if (!stages || !stages->is_array())
            continue;
        for (const auto& stage : *stages) {
            if (stage.is_string() && !stage.get<std::string>().empty())
                return true;
        }
    }
    return false;
}

std::optional<std::chrono::milliseconds> retryAfterOf(const ProbeAnswer& answer,
    const std::optional<nlohmann::json>& body)
{
    if (body) {
        if (const auto* value = pj::findMember(*body, "retry_after_ms"); value && value->is_number_integer())
            return std::chrono::milliseconds(value->get<qint64>());
    }
    bool ok = false;
    const qint64 seconds = answer.headers.value("Retry-After").trimmed().toLongLong(&ok);
    if (ok)
        return std::chrono::seconds(seconds);
    if (answer.status == 429)
        return std::chrono::milliseconds::zero();
    return std::nullopt;
}

// A capability entry: missing gives true; not an object gives none; "enabled" decides when it is a boolean.
std::optional<bool> enabledFlag(const nlohmann::json& capabilities, const char* name)
{
    const auto* entry = pj::findMember(capabilities, name);
    if (!entry)
        return true;
    if (!entry->is_object())
        return std::nullopt;
    if (const auto* enabled = pj::findMember(*entry, "enabled"); enabled && enabled->is_boolean())
        return enabled->get<bool>();
    return true;
}

template <class T>
void takeLater(std::optional<T>& into, const std::optional<T>& later)
{
    if (later)
        into = later;
}

} // namespace

HomeserverCapabilities HomeserverCapabilities::fromRegisterProbe(const std::optional<QString>& errcode,
    const std::optional<QString>& error, std::vector<nlohmann::json> flows,
    std::optional<std::chrono::milliseconds> wait, int status)
{
    HomeserverCapabilities result;
    if (status == 401) {
        if (hasValidRegistrationFlow(flows)) {
            result.registrationAllowed = true;
            result.registrationFlows = std::move(flows);
        }
        return result;
    }
    if (status == 429) {
        result.retryAfter = wait;
        return result;
    }
    if (errcode == u"M_FORBIDDEN"_s || errcode == u"M_UNRECOGNIZED"_s) {
        result.registrationAllowed = false;
        result.registrationError = error;
        return result;
    }
    if (status >= 500)
        return result;
    if (status < 400) {
        result.registrationAllowed = true;
        return result;
    }
    result.registrationAllowed = false;
    result.registrationError = error;
    return result;
}

HomeserverCapabilities HomeserverCapabilities::fromRegistrationAnswer(const std::optional<ProbeAnswer>& answer)
{
    if (!answer)
        return {};
    const std::optional<nlohmann::json> body = decodeObject(*answer);
    std::vector<nlohmann::json> flows = body ? flowList(pj::findMember(*body, "flows")) : std::vector<nlohmann::json>();
    const std::optional<QString> errcode = body ? pj::optString(*body, "errcode") : std::nullopt;
    const std::optional<QString> error = body ? pj::optString(*body, "error") : std::nullopt;
    return fromRegisterProbe(errcode, error, std::move(flows), retryAfterOf(*answer, body), answer->status);
}

HomeserverCapabilities HomeserverCapabilities::fromLoginAnswer(const std::optional<ProbeAnswer>& answer)
{
    HomeserverCapabilities result;
    if (!answer)
        return result;
    const std::optional<nlohmann::json> body = decodeObject(*answer);
    if (answer->status == 404 && body && pj::optString(*body, "errcode") == u"M_UNRECOGNIZED"_s) {
        result.loginAvailable = false;
        result.passwordLogin = false;
        result.ssoLogin = false;
        return result;
    }
    if (answer->status != 200 || !body)
        return result;
    QStringList types;
    for (const auto& flow : flowList(pj::findMember(*body, "flows"))) {
        if (const auto type = pj::optString(flow, "type"))
            types.append(*type);
    }
    result.loginAvailable = true;
    result.passwordLogin = types.contains(u"m.login.password"_s);
    result.ssoLogin = types.contains(u"m.login.sso"_s) || types.contains(u"m.login.token"_s);
    return result;
}

HomeserverCapabilities HomeserverCapabilities::fromCapabilitiesAnswer(const std::optional<ProbeAnswer>& answer)
{
    HomeserverCapabilities result;
    if (!answer || answer->status != 200)
        return result;
    const std::optional<nlohmann::json> body = decodeObject(*answer);
    const auto* capabilities = body ? pj::findMember(*body, "capabilities") : nullptr;
    if (!capabilities || !capabilities->is_object())
        return result;
    result.changePasswordEnabled = enabledFlag(*capabilities, "m.change_password");
    result.threePidChangesEnabled = enabledFlag(*capabilities, "m.3pid_changes");
    return result;
}

HomeserverCapabilities HomeserverCapabilities::fromAuthMetadataAnswer(const std::optional<ProbeAnswer>& answer)
{
    HomeserverCapabilities result;
    if (!answer) {
        result.authMetadataProbeFailed = true;
        return result;
    }
    const std::optional<nlohmann::json> body = decodeObject(*answer);
    if (answer->status == 404 && body && pj::optString(*body, "errcode") == u"M_UNRECOGNIZED"_s) {
        result.authMetadataAvailable = false;
        return result;
    }
    if (answer->status == 200) {
        if (body) {
            result.authMetadataAvailable = true;
            result.authMetadata = *body;
        }
        return result;
    }
    result.authMetadataProbeFailed = true;
    return result;
}

HomeserverCapabilities HomeserverCapabilities::merge(const HomeserverCapabilities& registration,
    const HomeserverCapabilities& login, const HomeserverCapabilities& capabilities,
    const HomeserverCapabilities& authMetadata)
{
    HomeserverCapabilities merged;
    merged.registrationAllowed = registration.registrationAllowed;
    merged.registrationError = registration.registrationError;
    merged.registrationFlows = registration.registrationFlows;
    merged.retryAfter = registration.retryAfter;
    for (const HomeserverCapabilities* record : {&registration, &login, &capabilities, &authMetadata}) {
        takeLater(merged.loginAvailable, record->loginAvailable);
        takeLater(merged.passwordLogin, record->passwordLogin);
        takeLater(merged.ssoLogin, record->ssoLogin);
        takeLater(merged.authMetadataAvailable, record->authMetadataAvailable);
        takeLater(merged.authMetadata, record->authMetadata);
        takeLater(merged.changePasswordEnabled, record->changePasswordEnabled);
        takeLater(merged.threePidChangesEnabled, record->threePidChangesEnabled);
    }
    merged.authMetadataProbeFailed = authMetadata.authMetadataProbeFailed;
    return merged;
}

bool HomeserverCapabilities::isCacheable() const
{
    return !retryAfter && !authMetadataProbeFailed
        && (registrationAllowed || loginAvailable || changePasswordEnabled || authMetadataAvailable);
}

UiaFlowAnalysis UiaFlowAnalysis::fromFlows(const std::vector<nlohmann::json>& flows)
{
    QStringList stages;
    for (const auto& flow : flows) {
        const auto* list = pj::findMember(flow, "stages");
        if (!list || !list->is_array())
            continue;
        for (const auto& stage : *list) {
            if (!stage.is_string())
                continue;
            const QString name = QString::fromStdString(stage.get<std::string>());
            if (!stages.contains(name))
                stages.append(name);
        }
    }
    UiaFlowAnalysis analysis;
    if (stages.contains(u"m.login.password"_s))
        analysis.primaryStage = u"m.login.password"_s;
    else if (stages.contains(u"m.login.email.identity"_s))
        analysis.primaryStage = u"m.login.email.identity"_s;
    else if (!stages.isEmpty())
        analysis.primaryStage = stages.front();
    return analysis;
}

} // namespace zv
