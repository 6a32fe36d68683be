// A location handed to the router from outside (a notification's route, a link, a restored page): the router
// navigates to it over a table shaped like the application's (parameters at the top level and in nested
// children, a route that only redirects, redirects that chain and one that never ends).
//
// Checked: the router always ends on a page (a matched one or the error page), and a matched location is what
// its route's name builds from the parameters it captured: building it again and matching that gives the same
// route, path parameters and query parameters.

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
        {.path = u"/"_s, .name = u"home"_s, .builder = noPage},
        {.path = u"/login"_s, .name = u"login"_s, .builder = noPage},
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

Router& router()
{
    static Router router(RouterConfig{
        .routes = routeTable(),
        .redirect = [](const RouteState& state) -> std::optional<QString> {
            if (state.path == u"/signed-out"_s)
                return u"/login?from="_s + QString::fromLatin1(QUrl::toPercentEncoding(state.location));
            return std::nullopt;
        },
        .errorBuilder = noPage,
    });
    return router;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString location = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Router& r = router();
    r.go(location);
    ZV_FUZZ_CHECK(!r.pages().isEmpty());
    const RouteState& state = r.state();
    ZV_FUZZ_CHECK(state.route != nullptr || !state.error.isEmpty());
    if (!state.route || state.name.isEmpty())
        return 0;

    static const std::vector<Route> table = routeTable();
    static const RouteMatcher matcher(table);
    const QString rebuilt = r.namedLocation(state.name, state.pathParameters, state.queryParameters);
    const RouteMatch again = matcher.match(rebuilt);
    ZV_FUZZ_CHECK(again.matched());
    ZV_FUZZ_CHECK(again.chain.back().fullPath == state.fullPath);
    ZV_FUZZ_CHECK(again.pathParameters == state.pathParameters);
    ZV_FUZZ_CHECK(again.queryParameters == state.queryParameters);
    return 0;
}
