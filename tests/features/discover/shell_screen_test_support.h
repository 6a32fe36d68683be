#pragma once

#include "platform/router/router.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <memory>

namespace zv::test {

// A router over the locations the shell screens lead to; its pages build nothing, so a test reads where a
// screen sent the user from the router's stack.
inline std::unique_ptr<platform::router::Router> screenRouter(const QString& initialLocation)
{
    platform::router::RouterConfig config;
    const QStringList paths{u"/discover"_qs,     u"/global-search"_qs, u"/filter"_qs,  u"/ai"_qs,
                            u"/qr-code"_qs,      u"/tasks"_qs,         u"/ai/birthdays"_qs, u"/media/view"_qs,
                            u"/media/share"_qs,  u"/sticker-picker"_qs, u"/feed"_qs,    u"/chat"_qs,
                            u"/contacts"_qs,     u"/profile"_qs,       u"/link-preview"_qs, u"/cloud"_qs};
    for (const QString& path : paths)
        config.routes.push_back({.path = path, .builder = [](const auto&) { return nullptr; }});
    config.initialLocation = initialLocation;
    return std::make_unique<platform::router::Router>(config);
}

// The locations of the router's stack, bottom first.
inline QStringList stackOf(const platform::router::Router& router)
{
    QStringList locations;
    for (const auto& page : router.pages())
        locations.append(page.location);
    return locations;
}

// Runs queued work (pushes complete, coroutines resume) without waiting for input.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Saves a screenshot of `widget` in the given theme under the build's screenshot folder (or ZV_SCREENSHOT_DIR).
inline bool shoot(QWidget& widget, const QString& name)
{
    settle();
    return WorkspaceEnvironment::screenshot(widget, name);
}

} // namespace zv::test
