#pragma once

#include <QList>

#include <functional>
#include <memory>

namespace zv {

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderBase;
class ProviderContainer;
} // namespace platform::state

// The room service as a completed sign-in sees it. The room subsystem installs it once the process-wide room
// service exists; until then a sign-in has no room service to reset.
class AccountBoundRoomService
{
public:
    virtual ~AccountBoundRoomService() = default;

    // Drops everything the service holds for the previous account; never fails.
    virtual void resetForNewAccount() = 0;
    // The room service's own account-bound providers, in the order they are invalidated: the room service, the
    // room-list stream and the room list.
    virtual QList<const platform::state::ProviderBase*> accountBoundProviders() const = 0;
};

// What every sign-in, sign-on and registration screen does once the user is signed in, in one place: the state
// of the previous account goes, and the wide-window shell starts over on all chats.
class SignInCompletion
{
public:
    using ShellReset = std::function<void(platform::state::ProviderContainer&)>;

    SignInCompletion() = delete;

    // Installs (or, with null, removes) the room service.
    static void setRoomService(std::shared_ptr<AccountBoundRoomService> service);
    static AccountBoundRoomService* roomService();

    // Installs (or, with null, removes) the wide-window shell's reset: forget the selected room and show all
    // chats. The shell is a part of the user interface this layer does not see; the application provides it.
    static void setShellReset(ShellReset reset);

    // Installs (or, with null, removes) the social feed's state holder provider; the social feed lives above
    // this layer, so the application provides it.
    static void setFeedProvider(const platform::state::ProviderBase* provider);

    // After a password or single sign-on sign-in: resets the room service when it exists, then invalidates the
    // Matrix service, the room service's providers, the social feed's holder, the current user id and the
    // authentication notifier, in this order, so that every account-bound holder is rebuilt for the new account.
    static void resetAccountState(platform::state::ProviderContainer& providers);

    // The providers resetAccountState invalidates, in order.
    static QList<const platform::state::ProviderBase*> accountBoundProviders();

    // The wide-window shell forgets its selected room and shows all chats (nothing while no shell is installed).
    static void clearShellSelection(platform::state::ProviderContainer& providers);

    // Clears the shell's selection and goes to the main shell ("/"). A session's own sign-in or registration
    // resets the per-account state itself; a screen that signed in through the authentication notifier calls
    // resetAccountState first.
    static void leaveForMainShell(platform::state::ProviderContainer& providers, platform::router::Router* router);
};

} // namespace zv
