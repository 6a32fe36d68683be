#pragma once

namespace zv {

class AppRouter;
class MatrixService;
class MatrixRoomServiceImpl;
class ScreenRegistry;
struct RootWrappers;
struct StartupSteps;

namespace platform::state {
class ProviderContainer;
}

// Where the notification screens and services meet the application: the settings page and the system notices
// under their routes, the badge synchroniser and the banner layer among the root view's layers, the settings
// load at start-up and for every signed-in user, and the banner bus's view of muted rooms.
class NotificationWiring
{
public:
    NotificationWiring() = delete;

    static void registerScreens(ScreenRegistry& screens, MatrixService& matrix);
    static void addRootWrappers(RootWrappers& wrappers, platform::state::ProviderContainer& providers,
                                AppRouter& router);
    static void addStartupSteps(StartupSteps& steps);
    // The bus asks the room service whether a room's push rule mutes it; null detaches it.
    static void attachRoomService(MatrixRoomServiceImpl* rooms);
};

} // namespace zv
