#pragma once

#include <QString>
#include <QUrl>

namespace zv {

class PendingSignOns;

namespace sign_on {

// The application's own redirect target for a sign-on in the embedded web view.
inline constexpr const char* kAppLinkScheme = "zidirera";

// "zidirera://login?state=<state>": where the homeserver sends the browser back with the login token; the
// one-time state ties the callback to the sign-on that asked for it.
QUrl inAppRedirectUrl(const QString& state);

// What the in-app sign-on does with a URL its web view is about to show.
struct TokenInterception {
    enum class Kind {
        pass,    // not a sign-on callback: the web view goes on
        signIn,  // the callback of the waiting sign-on: sign in with `token` on `homeserver`
        refuse,  // an application link with a token that no waiting sign-on asked for: stopped, nobody signed in
    };
    Kind kind = Kind::pass;
    QString token;
    QString homeserver;
};

// A URL is a candidate when it is an application link ("zidirera://...") or carries "loginToken=" or
// "login_token="; its token is the query's "loginToken", else "login_token", else (application links only)
// "token". A token counts only when the URL's "state" claims a sign-on waiting in `signOns`, and then only
// for the homeserver that sign-on began with; a claimed state is spent. A candidate without a token, or a
// web page whose token belongs to no waiting sign-on, passes.
TokenInterception interceptToken(const QUrl& url, PendingSignOns& signOns);

} // namespace sign_on
} // namespace zv
