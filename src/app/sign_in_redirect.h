#pragma once

#include "platform/router/route.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

class SessionStateSource;

// The onboarding flag as the redirect sees it: the answer kept for the process (read before the first
// navigation), and the way to mark it seen. By default the onboarding service's.
struct OnboardingFlag {
    std::function<std::optional<bool>()> cached;
    std::function<void()> markSeen;

    static OnboardingFlag fromService();
};

// The one redirect of the application router. It runs before every navigation and on every change of the
// session state, and decides between the public sign-in pages and the signed-in application:
// - a login token in the query of any location other than the two sign-on callback routes is never used: it is
//   dropped from the location (the rest of the location is kept) and the refusal is reported, so the user
//   learns that the link signed nobody in;
// - the callback routes are never redirected (they accept a token only for a sign-on this process started);
// - while the session is starting or signing in, nothing moves;
// - signed in: the onboarding flag is marked seen, and a public page gives way to "/";
// - signed out: public pages stay, anything else goes to "/login", or to "/onboarding" before the first run
//   has been past onboarding.
class SignInRedirect
{
public:
    SignInRedirect(const SessionStateSource& session, OnboardingFlag flag, std::function<void()> onRefusedLoginLink);

    std::optional<QString> operator()(const platform::router::RouteState& state) const;

    static bool isCallbackPath(const QString& path);
    static bool isPublicPath(const QString& path);
    // The login token of a query: "loginToken", else "login_token", else "token"; empty when none is there.
    static QString loginTokenOf(const QMap<QString, QString>& query);
    // Whether any of the three login-token keys holds a non-empty value.
    static bool carriesLoginToken(const QMap<QString, QString>& query);
    // The location without its login-token query items; every other item stays as written.
    static QString withoutLoginToken(const QString& location);

private:
    const SessionStateSource& session_;
    OnboardingFlag flag_;
    std::function<void()> onRefusedLoginLink_;
};

} // namespace zv
