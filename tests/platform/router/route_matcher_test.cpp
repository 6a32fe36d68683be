#include "platform/router/route_matcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace zv::platform::router;
using namespace Qt::StringLiterals;

namespace {

std::vector<Route> table()
{
    std::vector<Route> routes;
    routes.push_back({.path = u"/"_s, .name = u"home"_s});
    routes.push_back({.path = u"/chat"_s, .name = u"chat"_s});
    routes.push_back({.path = u"/chat/:chatId"_s, .name = u"chat-detail"_s});
    routes.push_back({.path = u"/chat/:chatId/pinned"_s});
    routes.push_back({.path = u"/posts/:postId"_s});
    routes.push_back({.path = u"/group/:groupId/member/:userId"_s});
    Route settings{.path = u"/settings"_s, .name = u"settings"_s};
    settings.routes.push_back({.path = u"profile"_s});
    settings.routes.push_back({.path = u"devices/:deviceId"_s, .name = u"device"_s});
    routes.push_back(std::move(settings));
    return routes;
}

using Pairs = std::vector<std::pair<const char*, const char*>>;

QMap<QString, QString> mapOf(const Pairs& pairs)
{
    QMap<QString, QString> map;
    for (const auto& [key, value] : pairs)
        map.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return map;
}

struct MatchCase {
    const char* location;
    const char* fullPath; // empty: no route matches
    Pairs pathParameters;
    Pairs queryParameters;
};

class RouteMatching : public ::testing::TestWithParam<MatchCase> {};

} // namespace

TEST_P(RouteMatching, FindsTheRouteAndItsParameters)
{
    const auto routes = table();
    const RouteMatcher matcher(routes);
    const MatchCase& c = GetParam();

    const RouteMatch match = matcher.match(QString::fromUtf8(c.location));

    const QString expected = QString::fromUtf8(c.fullPath);
    EXPECT_EQ(match.matched(), !expected.isEmpty());
    EXPECT_EQ(match.matched() ? match.chain.back().fullPath : QString(), expected);
    EXPECT_EQ(match.pathParameters, mapOf(c.pathParameters));
    EXPECT_EQ(match.queryParameters, mapOf(c.queryParameters));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteMatching,
    ::testing::Values(
        MatchCase{"/", "/", {}, {}},
        MatchCase{"/chat", "/chat", {}, {}},
        MatchCase{"/chat/", "/chat", {}, {}},
        MatchCase{"/chat/!room:srv", "/chat/:chatId", {{"chatId", "!room:srv"}}, {}},
        MatchCase{"/chat/%21room%3Asrv/pinned", "/chat/:chatId/pinned", {{"chatId", "!room:srv"}}, {}},
        MatchCase{"/chat/a%2Fb", "/chat/:chatId", {{"chatId", "a/b"}}, {}},
        MatchCase{"/posts/p1?commentId=c2&roomId=%21r", "/posts/:postId", {{"postId", "p1"}},
                  {{"commentId", "c2"}, {"roomId", "!r"}}},
        MatchCase{"/chat?x=1&x=2&empty=", "/chat", {}, {{"x", "1"}, {"empty", ""}}},
        MatchCase{"/chat#top", "/chat", {}, {}},
        MatchCase{"/group/g1/member/@u:x", "/group/:groupId/member/:userId", {{"groupId", "g1"}, {"userId", "@u:x"}},
                  {}},
        MatchCase{"/settings/devices/D1", "/settings/devices/:deviceId", {{"deviceId", "D1"}}, {}},
        MatchCase{"/Chat", "", {}, {}},
        MatchCase{"/chat/x/unknown", "", {}, {}},
        MatchCase{"/settings/nothing", "", {}, {}},
        MatchCase{"chat", "", {}, {}},
        MatchCase{"//evil.example/chat", "", {}, {}},
        MatchCase{"/nope?q=%C3%A1", "", {}, {{"q", "á"}}}));

TEST(RouteMatcher, NestedMatchListsEveryLevelWithItsOwnPart)
{
    const auto routes = table();
    const RouteMatcher matcher(routes);

    const RouteMatch match = matcher.match(u"/settings/devices/D1?tab=2"_s);

    ASSERT_EQ(match.chain.size(), 2u);
    EXPECT_EQ(match.chain[0].route->name, u"settings"_s);
    EXPECT_EQ(match.chain[0].matchedLocation, u"/settings"_s);
    EXPECT_EQ(match.chain[1].route->name, u"device"_s);
    EXPECT_EQ(match.chain[1].matchedLocation, u"/settings/devices/D1"_s);
}

TEST(RouteMatcher, NamedLocationFillsAndEncodesParameters)
{
    const auto routes = table();
    const RouteMatcher matcher(routes);

    EXPECT_EQ(matcher.namedLocation(u"chat-detail"_s, {{u"chatId"_s, u"!a b/c"_s}}, {}), u"/chat/%21a%20b%2Fc"_s);
    EXPECT_EQ(matcher.namedLocation(u"device"_s, {{u"deviceId"_s, u"D1"_s}}, {{u"from"_s, u"a&b"_s}}),
              u"/settings/devices/D1?from=a%26b"_s);
    EXPECT_EQ(matcher.namedLocation(u"home"_s, {}, {}), u"/"_s);

    const QString location = matcher.namedLocation(u"chat-detail"_s, {{u"chatId"_s, u"!a b/c"_s}}, {});
    EXPECT_EQ(matcher.match(location).pathParameters.value(u"chatId"_s), u"!a b/c"_s);
}

TEST(RouteMatcher, NamedLocationRefusesUnknownNamesAndMissingParameters)
{
    const auto routes = table();
    const RouteMatcher matcher(routes);

    EXPECT_THROW(matcher.namedLocation(u"nowhere"_s, {}, {}), std::invalid_argument);
    EXPECT_THROW(matcher.namedLocation(u"chat-detail"_s, {}, {}), std::invalid_argument);
}

TEST(RouteMatcher, RefusesAMalformedTable)
{
    const auto child = [](QString path) {
        Route parent{.path = u"/parent"_s};
        parent.routes.push_back({.path = std::move(path)});
        return std::vector<Route>{std::move(parent)};
    };
    const std::vector<std::vector<Route>> malformed{
        {{.path = u"chat"_s}},                                                // top level without "/"
        child(u"/absolute"_s),                                                // child with "/"
        {{.path = u"/chat/:"_s}},                                             // unnamed parameter
        {{.path = u"/a"_s, .name = u"same"_s}, {.path = u"/b"_s, .name = u"same"_s}}, // name used twice
    };
    for (const auto& routes : malformed)
        EXPECT_THROW(RouteMatcher{routes}, std::invalid_argument);
}
