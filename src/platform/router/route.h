#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zv::platform::router {

struct Route;

// What a page builder and a redirect see of one navigation.
struct RouteState {
    QString location;        // path and query as navigated to, after redirects (a parent page of a nested
                             // location has its own matched part)
    QString path;            // the location's path, decoded, without the query
    QString matchedLocation; // the part of the path this page's route matched (a parent page of a nested match
                             // sees its own part)
    QString fullPath;        // the matched pattern, e.g. "/chat/:chatId/pinned"; empty when nothing matched
    QString name;            // the matched route's name, if it has one
    QMap<QString, QString> pathParameters;  // decoded
    QMap<QString, QString> queryParameters; // decoded; the first value of a repeated key
    QVariant extra;                         // what the caller passed with the navigation
    QString pageKey;                        // unique per page shown
    QString error;                          // set on the error page: why the location cannot be shown
    const Route* route = nullptr;           // the matched route; null on the error page
};

// Builds the screen of a page. The router never calls it: the view that shows the router's pages does, so
// the router itself stays free of widgets.
using PageBuilder = std::function<QWidget*(const RouteState&)>;

// Returns another location to go to instead, or nothing to stay.
using Redirect = std::function<std::optional<QString>(const RouteState&)>;

struct Route {
    // Every member has an initialiser so that a table can name only what a route uses ({.path = ..., .name = ...}).
    QString path{};              // top level: absolute ("/chat/:chatId"); child: relative to its parent ("pinned")
    QString name{};              // optional; names are unique in a table
    PageBuilder builder{};       // empty for a route that only redirects
    Redirect redirect{};         // runs when a location matches this route (or one of its children)
    std::vector<Route> routes{}; // children, shown above this route's page
};

struct RouterConfig {
    std::vector<Route> routes{};
    Redirect redirect{};         // runs before every navigation and on every refresh
    PageBuilder errorBuilder{};  // the page for a location that cannot be shown
    QString initialLocation = QStringLiteral("/");
    int redirectLimit = 5;       // more chained redirects than this end on the error page
};

} // namespace zv::platform::router
