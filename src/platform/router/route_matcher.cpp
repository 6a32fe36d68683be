#include "platform/router/route_matcher.h"

#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv::platform::router {

namespace {

QStringList segmentsOf(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString decoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString joinPattern(const QString& parentPattern, const QString& path)
{
    if (parentPattern.isEmpty())
        return path;
    return parentPattern.endsWith(u'/') ? parentPattern + path : parentPattern + u'/' + path;
}

} // namespace

RouteMatcher::RouteMatcher(const std::vector<Route>& routes) : routes_(routes)
{
    index(routes_, QString(), true);
}

void RouteMatcher::index(const std::vector<Route>& routes, const QString& parentPattern, bool topLevel)
{
    for (const Route& route : routes) {
        if (topLevel != route.path.startsWith(u'/') || (!topLevel && route.path.isEmpty())) {
            throw std::invalid_argument(
                (u"route path \"%1\": top-level paths start with \"/\", child paths are relative"_s.arg(route.path))
                    .toStdString());
        }
        for (const QString& segment : segmentsOf(route.path)) {
            if (segment == u":"_s) {
                throw std::invalid_argument(
                    (u"route path \"%1\" has an unnamed parameter"_s.arg(route.path)).toStdString());
            }
        }
        const QString pattern = joinPattern(parentPattern, route.path);
        if (!route.name.isEmpty()) {
            if (patternsByName_.contains(route.name))
                throw std::invalid_argument((u"route name \"%1\" is used twice"_s.arg(route.name)).toStdString());
            patternsByName_.insert(route.name, pattern);
        }
        index(route.routes, pattern, false);
    }
}

RouteMatch RouteMatcher::match(const QString& location) const
{
    // Split by hand: a location is a path and a query, never an address with a host ("//x" is a path here).
    const QString rest = location.section(u'#', 0, 0);
    const qsizetype queryStart = rest.indexOf(u'?');
    const QString pathPart = queryStart < 0 ? rest : rest.left(queryStart);
    const QString queryPart = queryStart < 0 ? QString() : rest.mid(queryStart + 1);

    RouteMatch match;
    match.path = decoded(pathPart);
    const QUrlQuery query(queryPart);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!match.queryParameters.contains(key))
            match.queryParameters.insert(key, value);
    }
    if (location.startsWith(u'/'))
        matchLevel(routes_, segmentsOf(pathPart), 0, QString(), match);
    return match;
}

bool RouteMatcher::matchLevel(const std::vector<Route>& routes, const QStringList& segments, qsizetype position,
                              const QString& parentPattern, RouteMatch& match) const
{
    for (const Route& route : routes) {
        const QStringList pattern = segmentsOf(route.path);
        if (position + pattern.size() > segments.size())
            continue;
        QMap<QString, QString> captured;
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            const QString value = decoded(segments[position + i]);
            if (pattern[i].startsWith(u':'))
                captured.insert(pattern[i].mid(1), value);
            else
                matches = pattern[i] == value;
        }
        if (!matches)
            continue;

        const qsizetype end = position + pattern.size();
        const QString fullPath = joinPattern(parentPattern, route.path);
        const QMap<QString, QString> before = match.pathParameters;
        match.chain.push_back({&route, u'/' + segments.mid(0, end).join(u'/'), fullPath});
        match.pathParameters.insert(captured);
        if (end == segments.size() || matchLevel(route.routes, segments, end, fullPath, match))
            return true;
        match.chain.pop_back();
        match.pathParameters = before;
    }
    return false;
}

QString RouteMatcher::namedLocation(const QString& name, const QMap<QString, QString>& pathParameters,
                                    const QMap<QString, QString>& queryParameters) const
{
    const auto pattern = patternsByName_.constFind(name);
    if (pattern == patternsByName_.constEnd())
        throw std::invalid_argument((u"no route is named \"%1\""_s.arg(name)).toStdString());

    QStringList segments;
    for (const QString& segment : segmentsOf(*pattern)) {
        if (!segment.startsWith(u':')) {
            segments.append(segment);
            continue;
        }
        const QString parameter = segment.mid(1);
        if (!pathParameters.contains(parameter)) {
            throw std::invalid_argument(
                (u"route \"%1\" needs the path parameter \"%2\""_s.arg(name, parameter)).toStdString());
        }
        segments.append(encoded(pathParameters.value(parameter)));
    }
    QString location = u'/' + segments.join(u'/');

    QStringList query;
    for (auto it = queryParameters.constBegin(); it != queryParameters.constEnd(); ++it)
        query.append(encoded(it.key()) + u'=' + encoded(it.value()));
    if (!query.isEmpty())
        location += u'?' + query.join(u'&');
    return location;
}

} // namespace zv::platform::router
