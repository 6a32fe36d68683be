#include "app/sign_in_redirect.h"

#include "app/session_state_source.h"
#include "core/l10n/onboarding_service.h"

#include <QStringList>
#include <QUrl>

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const std::array<QString, 3> kTokenKeys = {u"loginToken"_s, u"login_token"_s, u"token"_s};

bool isTokenKey(const QString& key)
{
    return std::find(kTokenKeys.begin(), kTokenKeys.end(), key) != kTokenKeys.end();
}

} // namespace

OnboardingFlag OnboardingFlag::fromService()
{
    return {[] { return OnboardingService::cachedFlag(); }, [] { OnboardingService::setHasSeenOnboarding(); }};
}

SignInRedirect::SignInRedirect(const SessionStateSource& session, OnboardingFlag flag,
                               std::function<void()> onRefusedLoginLink)
    : session_(session), flag_(std::move(flag)), onRefusedLoginLink_(std::move(onRefusedLoginLink))
{
}

std::optional<QString> SignInRedirect::operator()(const platform::router::RouteState& state) const
{
    const bool callback = isCallbackPath(state.path);
    if (callback)
        return std::nullopt;
    if (carriesLoginToken(state.queryParameters)) {
        if (onRefusedLoginLink_)
            onRefusedLoginLink_();
        return withoutLoginToken(state.location);
    }

    switch (session_.state()) {
    case MatrixServiceState::uninitialized:
    case MatrixServiceState::initializing:
    case MatrixServiceState::loggingIn:
        return std::nullopt;
    case MatrixServiceState::loggedOut:
    case MatrixServiceState::loggedIn:
    case MatrixServiceState::syncing:
    case MatrixServiceState::error:
        break;
    }

    const bool publicPath = isPublicPath(state.path);
    if (session_.isLoggedIn()) {
        if (flag_.cached && flag_.cached() != true && flag_.markSeen)
            flag_.markSeen();
        return publicPath ? std::optional<QString>(u"/"_s) : std::nullopt;
    }
    if (publicPath)
        return std::nullopt;
    const bool seen = flag_.cached && flag_.cached() == true;
    return seen ? u"/login"_s : u"/onboarding"_s;
}

bool SignInRedirect::isCallbackPath(const QString& path)
{
    return path == u"/sso-callback"_s || path == u"/login/sso-callback"_s;
}

bool SignInRedirect::isPublicPath(const QString& path)
{
    static const QStringList paths = {u"/onboarding"_s, u"/login"_s,           u"/qr-login"_s, u"/matrix-login"_s,
                                      u"/register"_s,   u"/forgot-password"_s, u"/verify"_s};
    return paths.contains(path);
}

QString SignInRedirect::loginTokenOf(const QMap<QString, QString>& query)
{
    for (const QString& key : kTokenKeys) {
        if (query.contains(key))
            return query.value(key);
    }
    return {};
}

bool SignInRedirect::carriesLoginToken(const QMap<QString, QString>& query)
{
    return std::any_of(kTokenKeys.begin(), kTokenKeys.end(),
                       [&](const QString& key) { return !query.value(key).isEmpty(); });
}

QString SignInRedirect::withoutLoginToken(const QString& location)
{
    const qsizetype hash = location.indexOf(u'#');
    const QString fragment = hash < 0 ? QString() : location.mid(hash);
    const QString rest = hash < 0 ? location : location.left(hash);
    const qsizetype queryStart = rest.indexOf(u'?');
    if (queryStart < 0)
        return location;

    QStringList kept;
    for (const QString& item : rest.mid(queryStart + 1).split(u'&', Qt::SkipEmptyParts)) {
        const QString key = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8());
        if (!isTokenKey(key))
            kept.append(item);
    }
    QString result = rest.left(queryStart);
    if (!kept.isEmpty())
        result += u'?' + kept.join(u'&');
    return result + fragment;
}

} // namespace zv
