#include "app/sign_in_redirect.h"
#include "app_test_support.h"
#include "platform/router/route_matcher.h"

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using State = MatrixServiceState;

// The onboarding flag the process holds when the redirect runs: not read yet, read as not seen, or seen.
enum class Flag { unread, notSeen, seen };

struct RedirectCase {
    State state;
    bool loggedIn;
    const char* location;
    Flag flag;
    const char* expected; // null: the location stays
    bool refused;         // the link's login token was refused
};

std::ostream& operator<<(std::ostream& out, const RedirectCase& c)
{
    return out << "state " << static_cast<int>(c.state) << (c.loggedIn ? " in " : " out ") << c.location;
}

// The redirect step on its own: the route state it gets is the parsed location.
class SignInRedirectTable : public test::AppShellTest, public ::testing::WithParamInterface<RedirectCase>
{
};

TEST_P(SignInRedirectTable, DecidesWhereTheLocationGoes)
{
    const RedirectCase& c = GetParam();
    if (c.flag != Flag::unread)
        setOnboardingSeen(c.flag == Flag::seen);
    session_.set(c.state, c.loggedIn);
    int refusals = 0;
    const SignInRedirect redirect(session_, OnboardingFlag::fromService(), [&] { ++refusals; });

    const std::vector<platform::router::Route> noRoutes;
    const platform::router::RouteMatch match = platform::router::RouteMatcher(noRoutes).match(QString::fromUtf8(c.location));
    platform::router::RouteState state;
    state.location = QString::fromUtf8(c.location);
    state.path = match.path;
    state.queryParameters = match.queryParameters;

    const std::optional<QString> result = redirect(state);
    if (c.expected)
        EXPECT_EQ(result, std::optional<QString>(QString::fromUtf8(c.expected)));
    else
        EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(refusals, c.refused ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInRedirectTable,
    ::testing::Values(
        // Starting up or signing in: nothing moves.
        RedirectCase{State::uninitialized, false, "/", Flag::notSeen, nullptr, false},
        RedirectCase{State::initializing, false, "/chat", Flag::seen, nullptr, false},
        RedirectCase{State::loggingIn, false, "/settings", Flag::seen, nullptr, false},
        RedirectCase{State::loggingIn, true, "/login", Flag::seen, nullptr, false},
        // Signed out: public pages stay, the rest goes to onboarding on a first run, else to sign-in.
        RedirectCase{State::loggedOut, false, "/", Flag::notSeen, "/onboarding", false},
        RedirectCase{State::loggedOut, false, "/", Flag::unread, "/onboarding", false},
        RedirectCase{State::loggedOut, false, "/register", Flag::notSeen, nullptr, false},
        RedirectCase{State::loggedOut, false, "/settings", Flag::seen, "/login", false},
        RedirectCase{State::error, false, "/feed", Flag::seen, "/login", false},
        RedirectCase{State::loggedOut, false, "/login", Flag::seen, nullptr, false},
        RedirectCase{State::loggedOut, false, "/onboarding", Flag::seen, nullptr, false},
        RedirectCase{State::loggedOut, false, "/qr-scanner", Flag::seen, "/login", false},
        RedirectCase{State::loggedOut, false, "/login/extra", Flag::seen, "/login", false},
        // Signed in: public pages give way to the room list, the rest stays.
        RedirectCase{State::loggedIn, true, "/feed", Flag::seen, nullptr, false},
        RedirectCase{State::syncing, true, "/login", Flag::seen, "/", false},
        RedirectCase{State::loggedIn, true, "/verify", Flag::notSeen, "/", false},
        RedirectCase{State::error, true, "/onboarding", Flag::seen, "/", false},
        // A login token outside the callback routes is dropped and reported, in every state.
        RedirectCase{State::loggedOut, false, "/chat?loginToken=abc", Flag::seen, "/chat", true},
        RedirectCase{State::initializing, false, "/chat?login_token=abc&x=1", Flag::seen, "/chat?x=1", true},
        RedirectCase{State::loggedIn, true, "/feed?token=abc", Flag::seen, "/feed", true},
        RedirectCase{State::loggedOut, false, "/?loginToken=abc&homeserverUrl=https%3A%2F%2Fevil.example",
                     Flag::notSeen, "/?homeserverUrl=https%3A%2F%2Fevil.example", true},
        RedirectCase{State::loggedOut, false, "/sso-callback/x?token=abc", Flag::seen, "/sso-callback/x", true},
        // An empty token is no token.
        RedirectCase{State::loggedOut, false, "/chat?loginToken=", Flag::seen, "/login", false},
        // The callback routes are never redirected.
        RedirectCase{State::loggedOut, false, "/login/sso-callback?loginToken=abc&homeserverUrl=https%3A%2F%2Fevil",
                     Flag::notSeen, nullptr, false},
        RedirectCase{State::loggedIn, true, "/sso-callback?loginToken=abc", Flag::seen, nullptr, false},
        RedirectCase{State::uninitialized, false, "/sso-callback", Flag::unread, nullptr, false}));

struct StripCase {
    const char* location;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const StripCase& c)
{
    return out << c.location;
}

class LoginTokenStripping : public ::testing::TestWithParam<StripCase>
{
};

TEST_P(LoginTokenStripping, KeepsEverythingElseAsWritten)
{
    EXPECT_EQ(SignInRedirect::withoutLoginToken(QString::fromUtf8(GetParam().location)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, LoginTokenStripping,
                         ::testing::Values(StripCase{"/chat?loginToken=a", "/chat"},
                                           StripCase{"/chat?a=1&token=x&b=%20", "/chat?a=1&b=%20"},
                                           StripCase{"/chat?login%5Ftoken=x&loginToken=y", "/chat"},
                                           StripCase{"/chat?u=%40al&loginToken=x#part", "/chat?u=%40al#part"},
                                           StripCase{"/chat?tokens=1", "/chat?tokens=1"},
                                           StripCase{"/chat", "/chat"}));


} // namespace
} // namespace zv
