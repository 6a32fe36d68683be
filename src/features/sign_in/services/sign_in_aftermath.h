#pragma once

#include <QList>

#include <memory>

namespace zv::platform::state {
class ProviderBase;
class ProviderContainer;
} // namespace zv::platform::state

namespace zv::sign_in {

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

// What every sign-in screen does once a sign-in (password or single sign-on) has completed: the state of the
// previous account goes, so that every account-bound holder is rebuilt for the new one.
class SignInAftermath
{
public:
    SignInAftermath() = delete;

    // Installs (or, with null, removes) the room service.
    static void setRoomService(std::shared_ptr<AccountBoundRoomService> service);
    static AccountBoundRoomService* roomService();

    // Resets the room service when it exists, then invalidates the Matrix service, the room service's
    // providers, the current user id and the authentication notifier, in this order.
    static void resetAccountState(platform::state::ProviderContainer& providers);

    // The providers resetAccountState invalidates, in order.
    static QList<const platform::state::ProviderBase*> accountBoundProviders();

    // The wide-window shell forgets its selected room and shows all chats.
    static void clearShellSelection(platform::state::ProviderContainer& providers);
};

} // namespace zv::sign_in
