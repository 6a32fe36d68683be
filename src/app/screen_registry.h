#pragma once

#include "platform/router/route.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace zv {

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// What a screen factory gets when a route shows its screen.
struct ScreenContext {
    platform::state::ProviderContainer& providers;
    platform::router::Router* router;
    const platform::router::RouteState& route;
    // The screen's arguments as the route table names them ("roomId", "tab", "userId", ...).
    QVariantMap arguments;
    // The size of the view that shows the page.
    QSize viewSize;
};

// Creates one screen; the caller takes ownership of the widget.
using ScreenFactory = std::function<QWidget*(const ScreenContext&)>;

// Puts the wide-window navigation rail beside a screen, highlighting `section` (a navigation section's name,
// or empty for none). Takes ownership of `screen` and returns the widget to show.
using RailWrapper = std::function<QWidget*(QWidget* screen, const QString& section, const ScreenContext&)>;

// The screens the router can show, by screen name (the screen's class name: "ChatListScreen"). Each feature
// registers its screens at start-up; a route whose screen is not registered shows the router's "Page not
// found" page. Several routes may show one screen with different arguments.
class ScreenRegistry
{
public:
    // Registers (or replaces) the factory of `screen`.
    void registerScreen(const QString& screen, ScreenFactory factory);
    bool contains(const QString& screen) const;
    QStringList screens() const;

    // The screen built by its factory, or null when none is registered.
    QWidget* build(const QString& screen, const ScreenContext& context) const;

    // Without a rail wrapper a screen is shown as it is, in wide and narrow windows alike.
    void registerRailWrapper(RailWrapper wrapper);
    QWidget* wrapInRail(QWidget* screen, const QString& section, const ScreenContext& context) const;

private:
    QHash<QString, ScreenFactory> factories_;
    RailWrapper railWrapper_;
};

} // namespace zv
