#include "core/matrix/server/uia_session_runner.h"

#include "core/matrix/server/homeserver_capabilities.h"
#include "platform/json/qt_json.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv {

namespace pj = platform::json;

namespace {

// Every non-empty text stage of the body's flows, once each, in first-seen order.
QStringList stagesOf(const nlohmann::json& body)
{
    QStringList stages;
    const auto* flows = pj::findMember(body, "flows");
    if (!flows || !flows->is_array())
        return stages;
    for (const auto& flow : *flows) {
        const auto* list = pj::findMember(flow, "stages");
        if (!list || !list->is_array())
            continue;
        for (const auto& stage : *list) {
            if (!stage.is_string())
                continue;
            const QString name = QString::fromStdString(stage.get<std::string>());
            if (!name.isEmpty() && !stages.contains(name))
                stages.append(name);
        }
    }
    return stages;
}

UiaAction nextAction(const QUrl& homeserver, const QStringList& stages, const std::optional<QString>& session)
{
    const nlohmann::json oneFlow = {{"stages", pj::toJsonArray(stages)}};
    const std::optional<QString> primary = UiaFlowAnalysis::fromFlows({oneFlow}).primaryStage;
    if (primary == u"m.login.password"_s)
        return UiaAction::native(UiaActionKind::password, primary);
    if (primary == u"m.login.email.identity"_s)
        return UiaAction::native(UiaActionKind::waitForEmail, primary);
    if (stages.contains(u"m.login.registration_token"_s))
        return UiaAction::native(UiaActionKind::registrationToken, std::nullopt);
    if (stages.contains(u"m.login.terms"_s))
        return UiaAction::native(UiaActionKind::terms, std::nullopt);
    if (stages.contains(u"m.login.dummy"_s))
        return UiaAction::native(UiaActionKind::complete, u"m.login.dummy"_s);
    if (!primary || !session)
        return UiaAction::native(UiaActionKind::unsupported, std::nullopt);
    return UiaAction{UiaActionKind::browserFallback, primary, UiaSessionRunner::fallbackUri(homeserver, *primary, *session)};
}

} // namespace

QString toString(UiaActionKind kind)
{
    switch (kind) {
    case UiaActionKind::password:
        return u"UiaActionKind.password"_s;
    case UiaActionKind::waitForEmail:
        return u"UiaActionKind.waitForEmail"_s;
    case UiaActionKind::registrationToken:
        return u"UiaActionKind.registrationToken"_s;
    case UiaActionKind::terms:
        return u"UiaActionKind.terms"_s;
    case UiaActionKind::browserFallback:
        return u"UiaActionKind.browserFallback"_s;
    case UiaActionKind::complete:
        return u"UiaActionKind.complete"_s;
    case UiaActionKind::unsupported:
        return u"UiaActionKind.unsupported"_s;
    }
    return u"UiaActionKind.unsupported"_s;
}

std::optional<nlohmann::json> UiaSessionState::retryPayload() const
{
    if (!outOfBandCompleted || !session)
        return std::nullopt;
    return nlohmann::json{{"auth", {{"session", session->toStdString()}}}};
}

UiaSessionState UiaSessionState::completeOutOfBandStage() const
{
    UiaSessionState copy = *this;
    copy.outOfBandCompleted = true;
    return copy;
}

UiaSessionState UiaSessionRunner::from401(const QUrl& homeserver, const nlohmann::json& body)
{
    std::optional<QString> session = pj::optString(body, "session");
    if (session && session->isEmpty())
        session.reset();
    UiaSessionState state;
    state.session = session;
    state.nextAction = nextAction(homeserver, stagesOf(body), session);
    return state;
}

QUrl UiaSessionRunner::fallbackUri(const QUrl& homeserver, const QString& stage, const QString& session)
{
    QStringList segments = homeserver.path().split(u'/', Qt::SkipEmptyParts);
    segments << u"_matrix"_s << u"client"_s << u"v3"_s << u"auth"_s << stage << u"fallback"_s << u"web"_s;
    QString path;
    for (const QString& segment : segments)
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = homeserver;
    url.setPath(path, QUrl::StrictMode);
    url.setQuery(u"session="_s + QString::fromLatin1(QUrl::toPercentEncoding(session)), QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

} // namespace zv
