#pragma once
// The social screens' links carry ids (posts, users, rooms) as one percent-encoded path segment, so a "/" or
// "?" inside an id cannot reach another route.
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace zv::social {

inline QString routeSegment(const QString& id)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(id));
}

} // namespace zv::social
