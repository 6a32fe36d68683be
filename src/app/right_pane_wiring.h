#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace zv {

class ShellServices;
class WebWorkspaceController;
struct RightPaneInputs;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The content of the right pane's room information tab for a room; an empty placeholder while none is given.
using RoomInfoTabFactory = std::function<QWidget*(const QString& roomId, QWidget* parent)>;

// The workspace's right detail pane for the inputs' room over the process's Matrix session and room service.
QWidget* createRightDetailPane(ShellServices& services, platform::state::ProviderContainer& providers,
    platform::router::Router* router, const RightPaneInputs& inputs, WebWorkspaceController& controller,
    RoomInfoTabFactory roomInfoTab = {});

} // namespace zv
