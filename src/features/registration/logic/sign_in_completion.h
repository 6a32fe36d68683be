#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace zv {

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// After a sign-in or a registration on a sign-in screen: clears the wide-window shell's selected room, selects
// all chats and goes to the main shell ("/"). The session's own sign-in has reset the per-account state.
void leaveSignInForMainShell(platform::state::ProviderContainer& providers, platform::router::Router* router);

// Registration in place (the sign-in screen's register mode, which does not probe first): creates the account
// on `homeserverUrl` with user-interactive authentication through the authentication notifier and signs it
// in. True on success; on failure the notifier's state carries the error text the screen shows. Never throws.
QCoro::Task<bool> registerInPlace(platform::state::ProviderContainer& providers, QString homeserverUrl,
    QString password, QString username);

} // namespace zv
