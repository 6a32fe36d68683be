#pragma once

#include "platform/router/route.h"

#include <QMap>
#include <QString>

#include <vector>

namespace zv::platform::router {

// One level of a match: a route and the part of the path it matched.
struct MatchedRoute {
    const Route* route = nullptr;
    QString matchedLocation;
    QString fullPath;
};

// A location matched against a route table: the chain of routes from the top-level one down to the deepest,
// with the parameters they captured. The chain is empty when no route matches; path and query are read all
// the same.
struct RouteMatch {
    std::vector<MatchedRoute> chain;
    bool matched() const { return !chain.empty(); }
    QString path;
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
};

// Matches locations against a route table (first match in table order, children before the next sibling)
// and builds locations from route names. The table is checked when the matcher is made.
class RouteMatcher {
public:
    // Throws std::invalid_argument for a malformed table: a top-level path without a leading "/", a child
    // path with one, an unnamed parameter, or a name used twice.
    explicit RouteMatcher(const std::vector<Route>& routes);

    RouteMatch match(const QString& location) const;

    // The location of a named route with its parameters filled in, percent-encoded. Throws
    // std::invalid_argument for an unknown name or a missing path parameter.
    QString namedLocation(const QString& name, const QMap<QString, QString>& pathParameters,
                          const QMap<QString, QString>& queryParameters) const;

private:
    bool matchLevel(const std::vector<Route>& routes, const QStringList& segments, qsizetype position,
                    const QString& parentPattern, RouteMatch& match) const;
    void index(const std::vector<Route>& routes, const QString& parentPattern, bool topLevel);

    const std::vector<Route>& routes_;
    QMap<QString, QString> patternsByName_;
};

} // namespace zv::platform::router
