#pragma once

#include "shared/widgets/scaffold/workspace_services.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace zv {

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// Puts the navigation rail beside a screen pushed over the shell, so the rail stays in view. In a narrow
// window, or below a widget that already shows a rail, the screen is shown alone. The rail highlights
// `highlightedSection`, or else the shared active section as it changes. Choosing a section there sets the
// shared active section and returns to the shell: pops every page above the first one, or goes to "/" when
// nothing can be popped.
class WebPersistentRailWrapper : public QWidget
{
    Q_OBJECT

public:
    using RailSlot = std::function<QWidget*(const RailInputs&)>;

    WebPersistentRailWrapper(QWidget* screen, std::optional<WebNavSection> highlightedSection,
                             platform::state::ProviderContainer& providers, platform::router::Router* router,
                             RailSlot rail, QWidget* parent = nullptr);

    QWidget* screen() const { return screen_; }
    // The rail on screen, or null while none is shown.
    QWidget* rail() const { return rail_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshRail();
    void rebuildRail();
    void returnToShell(WebNavSection section);

    QPointer<QWidget> screen_;
    std::optional<WebNavSection> highlightedSection_;
    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    RailSlot railSlot_;
    QHBoxLayout* row_ = nullptr;
    QWidget* rail_ = nullptr;
    bool railWanted_ = false;
};

// The rail wrapper as the route registry applies it: `section` is a section's name ("feed", "settings") or
// empty for none. Takes ownership of `screen`.
QWidget* wrapInWebRail(QWidget* screen, const QString& section, platform::state::ProviderContainer& providers,
                       platform::router::Router* router, WebPersistentRailWrapper::RailSlot rail);

} // namespace zv
