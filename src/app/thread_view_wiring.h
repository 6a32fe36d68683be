#pragma once

#include "features/chat_room/chat_detail_screen.h"
#include "features/thread_view/thread_view_screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zv {

class ShellServices;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

class RoomServiceThreadAccess;

// The thread screens' reach into the process's Matrix session, room service and drafts.
std::shared_ptr<RoomServiceThreadAccess> shellThreadAccess(ShellServices& services,
    platform::state::ProviderContainer& providers);

// Opens the forward screen for a message as a page over `context`'s window.
void openForwardPage(QWidget* context, platform::state::ProviderContainer& providers,
    platform::router::Router* router, const QString& roomId, const TimelineMessage& message);

// The thread view of a room's thread over the process's Matrix session and room service.
ThreadViewScreen* createThreadViewScreen(ShellServices& services, platform::state::ProviderContainer& providers,
    platform::router::Router* router, ThreadViewScreen::Arguments arguments, std::function<void()> onBack = {});

// Opens the thread view as a page over `context`'s window, for the room and root (and the reply to locate).
void openThreadPage(QWidget* context, ShellServices& services, platform::state::ProviderContainer& providers,
    platform::router::Router* router, const QString& roomId, const QString& threadRootId,
    const std::optional<QString>& targetEventId);

// Gives a full-screen conversation the thread callbacks that open the thread view over it; `screen` is filled in
// once the conversation exists. Callbacks the caller set stay.
void addThreadPageCallbacks(ChatDetailCallbacks& callbacks, std::shared_ptr<QPointer<QWidget>> screen,
    ShellServices& services, platform::state::ProviderContainer& providers, platform::router::Router* router,
    const QString& roomId);

} // namespace zv
