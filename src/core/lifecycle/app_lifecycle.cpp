#include "core/lifecycle/app_lifecycle.h"

#include <QGuiApplication>

namespace zv {

namespace {

std::shared_ptr<AppLifecycle>& replacement()
{
    static std::shared_ptr<AppLifecycle> lifecycle;
    return lifecycle;
}

} // namespace

AppLifecycle& AppLifecycle::instance()
{
    if (auto& replaced = replacement())
        return *replaced;
    static GuiAppLifecycle toolkit;
    return toolkit;
}

void AppLifecycle::setInstance(std::shared_ptr<AppLifecycle> lifecycle)
{
    replacement() = std::move(lifecycle);
}

GuiAppLifecycle::GuiAppLifecycle()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool wasInFront = isInFront();
        reported_ = true;
        active_ = state == Qt::ApplicationActive;
        if (wasInFront != isInFront())
            emit inFrontChanged(isInFront());
    });
}

bool GuiAppLifecycle::isInFront() const
{
    return !reported_ || active_;
}

void ManualAppLifecycle::setInFront(bool inFront)
{
    const bool was = isInFront();
    state_ = inFront;
    if (was != inFront)
        emit inFrontChanged(inFront);
}

} // namespace zv
