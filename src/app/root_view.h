#pragma once

#include <QWidget>

#include <functional>

namespace zv {

class AppRouter;
class RouterView;

namespace platform::state {
class ProviderContainer;
}

// The application-wide layers around every page, from the outside in. Each wrapper takes the widget it
// surrounds and returns the widget to show in its place; an empty slot leaves the inside as it is. The
// update prompt and the Escape fallback are built in; the others belong to services that fill their slot
// when they exist.
struct RootWrappers {
    using Wrap = std::function<QWidget*(QWidget* inside)>;

    Wrap focusTraversal;        // reading-order focus traversal over the whole window
    Wrap connectionBanner;      // the connection state banner above every page
    Wrap badgeSynchronizer;     // keeps the application icon's badge on the unread count
    Wrap inAppNotifications;    // in-app message banners
    Wrap verificationListener;  // incoming device verification requests
    Wrap encryptionSetupGate;   // the encryption set-up prompt after sign-in
    Wrap floatingChatBubble;    // the floating chat bubble overlay
    Wrap snackBarTheme;         // the snack bars' responsive theme
    Wrap secureStorageGate;     // the notice that stands in for the pages while the system keyring is unusable
};

// The wrappers of the running application: those whose services this build has (the reading-order focus
// traversal and the connection banner).
RootWrappers applicationWrappers();

// The root of everything the application shows inside the host's window: the router's page inside the
// application-wide layers. It also tells the user when a sign-in link was refused.
class RootView : public QWidget
{
    Q_OBJECT

public:
    RootView(platform::state::ProviderContainer& providers, AppRouter& router, RootWrappers wrappers = {},
             QWidget* parent = nullptr);

    RouterView* routerView() const { return routerView_; }

private:
    void showRefusedLoginLink();

    platform::state::ProviderContainer& providers_;
    RouterView* routerView_ = nullptr;
};

} // namespace zv
