#pragma once

#include "platform/router/router.h"

#include <QString>

namespace zv::platform::router {

// Goes back to the page under the top one. A page that is the only one (opened from a link, or the first page
// shown) has nothing under it: `fallback` takes its place instead.
inline void popOrGo(Router& router, const QString& fallback)
{
    if (router.canPop())
        router.pop();
    else
        router.go(fallback);
}

} // namespace zv::platform::router
