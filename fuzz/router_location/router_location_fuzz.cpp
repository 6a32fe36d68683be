// A location handed to the router from outside (a notification's route, a restored page, or the location of a
// sign-in link opened from the desktop): the router navigates to it over a table shaped like the application's
// (parameters at the top level and in nested children, a route that only redirects, redirects that chain and
// one that never ends), with the application's own redirect, signed out and signed in. The input is read both
// as a location and as a sign-in link.
//
// Checked: the router always ends on a page (a matched one or the error page); a login token reaches no page
// but the sign-on callbacks; a sign-in link only ever stands for a location under "/login"; and a matched
// location is what its route's name builds from the parameters it captured: building it again and matching
// that gives the same route, path parameters and query parameters.

#include "app/matrix_session_lease.h"
#include "app/session_state_source.h"
#include "app/sign_in_redirect.h"
#include "platform/router/route_matcher.h"
#include "platform/router/router.h"
#include "text_support/fuzz_checks.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;
using namespace zv::platform::router;

namespace {

QWidget* noPage(const RouteState&)
{
    return nullptr;
}

std::vector<Route> routeTable()
{
    const auto toChats = [](const RouteState& state) -> std::optional<QString> {
        return u"/chats/"_s + QString::fromLatin1(QUrl::toPercentEncoding(state.pathParameters.value(u"chatId"_s)));
    };
    const auto endless = [](const RouteState& state) -> std::optional<QString> {
        return u"/loop/"_s + QString::number(state.pathParameters.value(u"n"_s).size() % 7) + u'x';
    };
    return {
        {.path = u"/sso-callback"_s, .name = u"sso-callback"_s, .builder = noPage},
        {.path = u"/login/sso-callback"_s, .name = u"login-sso-callback"_s, .builder = noPage},
        {.path = u"/onboarding"_s, .name = u"onboarding"_s, .builder = noPage},
        {.path = u"/login"_s, .name = u"login"_s, .builder = noPage},
        {.path = u"/register"_s, .name = u"register"_s, .builder = noPage},
        {.path = u"/"_s, .name = u"home"_s, .builder = noPage},
        {.path = u"/chats/:chatId"_s, .name = u"chat-detail"_s, .builder = noPage,
         .routes = {{.path = u"pinned"_s, .name = u"chat-pinned"_s, .builder = noPage},
                    {.path = u"thread/:threadId"_s, .name = u"chat-thread"_s, .builder = noPage}}},
        {.path = u"/chat/:chatId"_s, .name = u"chat-alias"_s, .redirect = toChats},
        {.path = u"/verify-device/:deviceId"_s, .name = u"verify-device"_s, .builder = noPage},
        {.path = u"/notifications/post/:postId"_s, .name = u"post-notification"_s, .builder = noPage},
        {.path = u"/contact-detail/:id"_s, .name = u"contact-detail"_s, .builder = noPage},
        {.path = u"/settings"_s, .name = u"settings"_s, .builder = noPage,
         .routes = {{.path = u"profile"_s, .name = u"settings-profile"_s, .builder = noPage},
                    {.path = u"sessions/:deviceId"_s, .name = u"settings-session"_s, .builder = noPage}}},
        {.path = u"/loop/:n"_s, .name = u"loop"_s, .builder = noPage, .redirect = endless},
    };
}

// A session that stays in the state it was made with.
class FixedSession final : public zv::SessionStateSource
{
public:
    explicit FixedSession(bool signedIn) : signedIn_(signedIn) {}
    zv::MatrixServiceState state() const override
    {
        return signedIn_ ? zv::MatrixServiceState::syncing : zv::MatrixServiceState::loggedOut;
    }
    bool isLoggedIn() const override { return signedIn_; }

private:
    bool signedIn_;
};

// The application's redirect over a session signed out or signed in, past onboarding.
Router& router(bool signedIn)
{
    static const FixedSession signedOut(false);
    static const FixedSession signedInSession(true);
    const auto make = [](const FixedSession& session) {
        return RouterConfig{
            .routes = routeTable(),
            .redirect = zv::SignInRedirect(session, zv::OnboardingFlag{[] { return std::optional<bool>(true); }, [] {}},
                                           [] {}),
            .errorBuilder = noPage,
        };
    };
    static Router out(make(signedOut));
    static Router in(make(signedInSession));
    return signedIn ? in : out;
}

void navigate(Router& r, const QString& location)
{
    static const std::vector<Route> table = routeTable();
    static const RouteMatcher matcher(table);

    r.go(location);
    ZV_FUZZ_CHECK(!r.pages().isEmpty());
    const RouteState& state = r.state();
    ZV_FUZZ_CHECK(state.route != nullptr || !state.error.isEmpty());
    if (!state.route)
        return;
    ZV_FUZZ_CHECK(zv::SignInRedirect::isCallbackPath(state.path)
                  || !zv::SignInRedirect::carriesLoginToken(state.queryParameters));
    if (state.name.isEmpty())
        return;
    const QString rebuilt = r.namedLocation(state.name, state.pathParameters, state.queryParameters);
    const RouteMatch again = matcher.match(rebuilt);
    ZV_FUZZ_CHECK(again.matched());
    ZV_FUZZ_CHECK(again.chain.back().fullPath == state.fullPath);
    ZV_FUZZ_CHECK(again.pathParameters == state.pathParameters);
    ZV_FUZZ_CHECK(again.queryParameters == state.queryParameters);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool signedIn : {false, true}) {
        navigate(router(signedIn), text);
        if (const auto location = zv::MatrixSessionLease::loginLinkLocation(text)) {
            ZV_FUZZ_CHECK(location->startsWith(u"/login"_s));
            navigate(router(signedIn), *location);
        }
    }
    return 0;
}
