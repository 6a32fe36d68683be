#include "platform/router/router.h"
#include "platform/router/router_back.h"

#include "tests/support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace zv::platform::router;
using namespace Qt::StringLiterals;

namespace {

// The signed-in state the redirect reads, with the signal the router refreshes on.
class Session : public QObject {
    Q_OBJECT

public:
    bool signedIn() const { return signedIn_; }
    void setSignedIn(bool signedIn)
    {
        signedIn_ = signedIn;
        emit changed();
    }

signals:
    void changed();

private:
    bool signedIn_ = true;
};

class RouterTest : public ::testing::Test {
protected:
    // A small table in the shape of the application's: public sign-in pages, a signed-in area, a nested
    // settings section, a route that only redirects, and chains of redirects.
    RouterConfig config()
    {
        RouterConfig config;
        config.routes.push_back({.path = u"/"_s, .name = u"home"_s});
        config.routes.push_back({.path = u"/login"_s, .name = u"login"_s});
        config.routes.push_back({.path = u"/chat"_s});
        config.routes.push_back({.path = u"/chat/:chatId"_s, .name = u"chat-detail"_s});
        config.routes.push_back(
            {.path = u"/voice-message"_s, .redirect = [](const RouteState&) { return u"/chat"_s; }});
        config.routes.push_back({.path = u"/hop/:n"_s, .redirect = [this](const RouteState& state) {
                                     const int n = state.pathParameters.value(u"n"_s).toInt();
                                     return n < hops ? std::optional(u"/hop/%1"_s.arg(n + 1)) : std::nullopt;
                                 }});
        config.routes.push_back({.path = u"/loop/a"_s, .redirect = [](const RouteState&) { return u"/loop/b"_s; }});
        config.routes.push_back({.path = u"/loop/b"_s, .redirect = [](const RouteState&) { return u"/loop/a"_s; }});
        Route settings{.path = u"/settings"_s};
        settings.routes.push_back({.path = u"devices/:deviceId"_s, .name = u"device"_s});
        config.routes.push_back(std::move(settings));
        config.errorBuilder = [this](const RouteState&) -> QWidget* {
            ++errorPagesBuilt;
            return nullptr;
        };
        config.redirect = [this](const RouteState& state) -> std::optional<QString> {
            const bool isPublic = state.path == u"/login"_s;
            if (session.signedIn())
                return isPublic ? std::optional(u"/"_s) : std::nullopt;
            return isPublic ? std::nullopt : std::optional(u"/login"_s);
        };
        return config;
    }

    QStringList locations(const Router& router) const
    {
        QStringList result;
        for (const RouteState& page : router.pages())
            result.append(page.location);
        return result;
    }

    Session session;
    int hops = 0;
    int errorPagesBuilt = 0;
};

} // namespace

TEST_F(RouterTest, StartsAtTheInitialLocation)
{
    Router router(config());

    EXPECT_EQ(router.location(), u"/"_s);
    EXPECT_EQ(router.state().name, u"home"_s);
    EXPECT_FALSE(router.canPop());
}

TEST_F(RouterTest, GoReplacesTheStackAndReportsTheMatch)
{
    Router router(config());
    QSignalSpy changed(&router, &Router::locationChanged);
    auto pushed = router.push(u"/chat"_s);

    router.go(u"/chat/!r:x?highlight=%24e"_s, u"pending"_s);

    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(locations(router), QStringList{u"/chat/!r:x?highlight=%24e"_s});
    const RouteState& state = router.state();
    EXPECT_EQ(state.fullPath, u"/chat/:chatId"_s);
    EXPECT_EQ(state.pathParameters.value(u"chatId"_s), u"!r:x"_s);
    EXPECT_EQ(state.queryParameters.value(u"highlight"_s), u"$e"_s);
    EXPECT_EQ(state.extra, QVariant(u"pending"_s));
    EXPECT_TRUE(state.error.isEmpty());
}

TEST_F(RouterTest, PushCompletesWithTheResultOfItsPop)
{
    Router router(config());

    auto result = router.push(u"/chat/a"_s);
    EXPECT_TRUE(router.canPop());
    EXPECT_EQ(router.location(), u"/chat/a"_s);
    router.pop(QVariant(42));

    const auto value = zv::test::runTask(std::move(result));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, QVariant(42));
    EXPECT_EQ(router.location(), u"/"_s);
}

TEST_F(RouterTest, PushCompletesWithNoneWhenItsPageGoesWithoutAResult)
{
    struct Ending {
        const char* how;
        std::function<void(Router&, Session&)> end;
    };
    const std::vector<Ending> endings{
        {"pop without a result", [](Router& router, Session&) { router.pop(); }},
        {"go elsewhere", [](Router& router, Session&) { router.go(u"/chat"_s); }},
        {"redirect on refresh", [](Router&, Session& session) { session.setSignedIn(false); }},
        {"replaced by another page", [](Router& router, Session&) { auto next = router.pushReplacement(u"/chat/b"_s); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.how);
        session.setSignedIn(true);
        Router router(config());
        router.refreshOn(&session, &Session::changed);

        auto result = router.push(u"/chat/a"_s);
        ending.end(router, session);

        EXPECT_EQ(zv::test::runTask(std::move(result)), std::nullopt);
    }
}

TEST_F(RouterTest, AReplacedPageIsSkippedOnTheWayBack)
{
    Router router(config());
    auto list = router.push(u"/chat"_s);
    auto waiting = router.push(u"/chat/a"_s, u"pending"_s);
    const QString shellPage = router.state().pageKey;
    QSignalSpy changed(&router, &Router::locationChanged);

    auto room = router.pushReplacement(u"/chat/a"_s);

    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(locations(router), (QStringList{u"/"_s, u"/chat"_s, u"/chat/a"_s}));
    EXPECT_FALSE(router.state().extra.isValid());
    EXPECT_NE(router.state().pageKey, shellPage); // a page of its own, built anew
    router.pop(QVariant(7));
    EXPECT_EQ(zv::test::runTask(std::move(room)), std::optional<QVariant>(QVariant(7)));
    EXPECT_EQ(router.location(), u"/chat"_s);
}

TEST_F(RouterTest, PopOnTheLastPageDoesNothing)
{
    Router router(config());
    QSignalSpy changed(&router, &Router::locationChanged);

    router.pop(QVariant(1));

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(router.location(), u"/"_s);
}

TEST_F(RouterTest, GoingBackFromTheOnlyPageLandsOnTheFallback)
{
    Router router(config());
    auto pushed = router.push(u"/chat/a"_s);

    popOrGo(router, u"/chat"_s);
    EXPECT_EQ(locations(router), QStringList{u"/"_s}); // a page below: back to it, the fallback unused
    EXPECT_EQ(zv::test::runTask(std::move(pushed)), std::nullopt);

    popOrGo(router, u"/chat"_s);
    EXPECT_EQ(locations(router), QStringList{u"/chat"_s}); // nothing below: the fallback in its place
}

TEST_F(RouterTest, NestedLocationShowsItsParentBelowIt)
{
    Router router(config());

    router.go(u"/settings/devices/D1"_s);

    EXPECT_EQ(locations(router), (QStringList{u"/settings"_s, u"/settings/devices/D1"_s}));
    EXPECT_EQ(router.state().name, u"device"_s);
    EXPECT_EQ(router.state().pathParameters.value(u"deviceId"_s), u"D1"_s);
    ASSERT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.location(), u"/settings"_s);
    EXPECT_EQ(router.state().fullPath, u"/settings"_s);
}

TEST_F(RouterTest, RedirectRunsOnEveryNavigation)
{
    session.setSignedIn(false);
    Router router(config());
    EXPECT_EQ(router.location(), u"/login"_s);

    router.go(u"/chat/a"_s, 7);
    EXPECT_EQ(router.location(), u"/login"_s);
    EXPECT_EQ(router.state().extra, QVariant(7)); // the extra data travels through the redirect

    auto pushed = router.push(u"/chat"_s);
    EXPECT_EQ(router.location(), u"/login"_s);

    session.setSignedIn(true); // nothing listens yet: the next navigation sees it
    router.go(u"/login"_s);
    EXPECT_EQ(router.location(), u"/"_s);
}

TEST_F(RouterTest, RouteOwnRedirectSendsTheNavigationOn)
{
    Router router(config());

    router.go(u"/voice-message"_s);

    EXPECT_EQ(router.location(), u"/chat"_s);
}

TEST_F(RouterTest, RefreshSignalRunsTheRedirectForTheCurrentLocation)
{
    Router router(config());
    router.refreshOn(&session, &Session::changed);
    router.go(u"/chat/a"_s);
    QSignalSpy changed(&router, &Router::locationChanged);

    session.setSignedIn(false);
    EXPECT_EQ(router.location(), u"/login"_s);
    EXPECT_EQ(changed.count(), 1);

    session.setSignedIn(false); // the redirect keeps the user where they are: nothing moves
    EXPECT_EQ(changed.count(), 1);

    session.setSignedIn(true);
    EXPECT_EQ(router.location(), u"/"_s);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(RouterTest, ChainedRedirectsStopAtTheLimitOnTheErrorPage)
{
    struct Chain {
        int hops;
        bool arrives;
    };
    for (const Chain chain : {Chain{4, true}, Chain{5, true}, Chain{6, false}}) {
        SCOPED_TRACE(chain.hops);
        hops = chain.hops;
        Router router(config());

        router.go(u"/hop/0"_s); // each hop is one redirect

        if (chain.arrives) {
            EXPECT_EQ(router.location(), u"/hop/%1"_s.arg(chain.hops));
            EXPECT_TRUE(router.state().error.isEmpty());
        } else {
            EXPECT_EQ(router.location(), u"/hop/0"_s);
            EXPECT_FALSE(router.state().error.isEmpty());
            EXPECT_EQ(router.state().route, nullptr);
        }
    }
}

TEST_F(RouterTest, RedirectLoopEndsOnTheErrorPage)
{
    Router router(config());

    router.go(u"/loop/a"_s);

    EXPECT_FALSE(router.state().error.isEmpty());
    EXPECT_EQ(router.location(), u"/loop/a"_s);
}

TEST_F(RouterTest, UnknownLocationShowsTheErrorPageWithTheLocationAsWritten)
{
    Router router(config());

    router.go(u"/nowhere/x?from=%2Fchat"_s);

    const RouteState& state = router.state();
    EXPECT_FALSE(state.error.isEmpty());
    EXPECT_EQ(state.route, nullptr);
    EXPECT_EQ(state.location, u"/nowhere/x?from=%2Fchat"_s);
    EXPECT_EQ(state.queryParameters.value(u"from"_s), u"/chat"_s);
    const PageBuilder& builder = router.pageBuilder(state);
    ASSERT_TRUE(builder);
    builder(state);
    EXPECT_EQ(errorPagesBuilt, 1);
}

TEST_F(RouterTest, NamedLocationLeadsToTheNamedRoute)
{
    Router router(config());

    router.go(router.namedLocation(u"chat-detail"_s, {{u"chatId"_s, u"!a/b:x"_s}}, {{u"q"_s, u"1 2"_s}}));

    EXPECT_EQ(router.state().name, u"chat-detail"_s);
    EXPECT_EQ(router.state().pathParameters.value(u"chatId"_s), u"!a/b:x"_s);
    EXPECT_EQ(router.state().queryParameters.value(u"q"_s), u"1 2"_s);
}

#include "router_test.moc"
