#include "app/screen_registry.h"

#include <QStringList>
#include <QWidget>

namespace zv {

void ScreenRegistry::registerScreen(const QString& screen, ScreenFactory factory)
{
    factories_.insert(screen, std::move(factory));
}

bool ScreenRegistry::contains(const QString& screen) const
{
    return factories_.contains(screen);
}

QStringList ScreenRegistry::screens() const
{
    QStringList names = factories_.keys();
    names.sort();
    return names;
}

QWidget* ScreenRegistry::build(const QString& screen, const ScreenContext& context) const
{
    const auto factory = factories_.constFind(screen);
    if (factory == factories_.constEnd() || !*factory)
        return nullptr;
    return (*factory)(context);
}

void ScreenRegistry::registerRailWrapper(RailWrapper wrapper)
{
    railWrapper_ = std::move(wrapper);
}

QWidget* ScreenRegistry::wrapInRail(QWidget* screen, const QString& section, const ScreenContext& context) const
{
    return railWrapper_ ? railWrapper_(screen, section, context) : screen;
}

} // namespace zv
