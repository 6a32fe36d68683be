#include "platform/matrix/api/uia.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

UiaState UiaState::fromJson(const nlohmann::json& body)
{
    UiaState state;
    state.session = pj::readString(body, "session");
    state.errcode = pj::readString(body, "errcode");
    state.error = pj::readString(body, "error");
    if (const auto* flows = pj::findMember(body, "flows"); flows && flows->is_array()) {
        for (const auto& flow : *flows) {
            const auto* stages = pj::findMember(flow, "stages");
            if (!stages || !stages->is_array())
                continue;
            QStringList list = pj::toQStringList(*stages);
            if (!list.isEmpty())
                state.flows.push_back(std::move(list));
        }
    }
    if (const auto* completed = pj::findMember(body, "completed"))
        state.completed = pj::toQStringList(*completed);
    if (const auto* params = pj::findMember(body, "params"); params && params->is_object())
        state.params = *params;
    return state;
}

std::optional<UiaState> UiaState::fromException(const MatrixException& error)
{
    if (!error.isUiaRequired())
        return std::nullopt;
    return fromJson(error.body());
}

QStringList UiaState::nextStages() const
{
    QStringList next;
    for (const QStringList& flow : flows) {
        bool fits = true;
        for (const QString& done : completed) {
            if (!flow.contains(done)) {
                fits = false;
                break;
            }
        }
        if (!fits)
            continue;
        for (const QString& stage : flow) {
            if (!completed.contains(stage)) {
                if (!next.contains(stage))
                    next.append(stage);
                break;
            }
        }
    }
    return next;
}

nlohmann::json UiaState::paramsFor(const QString& stage) const
{
    const auto* found = pj::findMember(params, stage.toStdString());
    return found && found->is_object() ? *found : nlohmann::json::object();
}

namespace {

nlohmann::json authOfType(const char* type, const QString& session)
{
    nlohmann::json auth = {{"type", type}};
    if (!session.isEmpty())
        auth["session"] = session.toStdString();
    return auth;
}

} // namespace

nlohmann::json uiaDummyAuth(const QString& session)
{
    return authOfType("m.login.dummy", session);
}

nlohmann::json uiaPasswordAuth(const QString& session, const QString& user, const QString& password)
{
    nlohmann::json auth = authOfType("m.login.password", session);
    auth["identifier"] = {{"type", "m.id.user"}, {"user", user.toStdString()}};
    auth["password"] = password.toStdString();
    return auth;
}

nlohmann::json uiaRegistrationTokenAuth(const QString& session, const QString& token)
{
    nlohmann::json auth = authOfType("m.login.registration_token", session);
    auth["token"] = token.toStdString();
    return auth;
}

nlohmann::json uiaTermsAuth(const QString& session)
{
    return authOfType("m.login.terms", session);
}

nlohmann::json uiaEmailIdentityAuth(const QString& session, const QString& sid, const QString& clientSecret)
{
    nlohmann::json auth = authOfType("m.login.email.identity", session);
    auth["threepid_creds"] = {{"sid", sid.toStdString()}, {"client_secret", clientSecret.toStdString()}};
    return auth;
}

nlohmann::json uiaSessionAuth(const QString& session)
{
    return {{"session", session.toStdString()}};
}

QUrl uiaFallbackUrl(const Api& api, const QString& stage, const QString& session)
{
    return api.url(Api::clientPath({u"auth"_s, stage, u"fallback"_s, u"web"_s}), {{u"session"_s, session}});
}

} // namespace matrix
