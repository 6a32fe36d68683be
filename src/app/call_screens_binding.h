#pragma once

#include "features/calls/call_screen_context.h"
#include "features/calls/outgoing_call_request.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace zv {

class ActiveCallBar;
class CallManagerSession;
class MatrixRoomService;
class ScreenRegistry;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The call screens the router shows by name: the sample in-call layout ("CallScreen") and the call history
// ("CallHistoryScreen").
void registerCallScreens(ScreenRegistry& screens);

// Opens the outgoing call screen over `context`'s window for `request`; the screen starts the call itself.
void openOutgoingCallScreen(QWidget* context, const OutgoingCallRequest& request);

// Connects the call screens to the running application: the session's call manager, the router for
// "Nhắn tin", the active language, and, over the root view's window, the incoming call presenter and the
// in-call bar. One at a time; the latest made is the current one.
class CallScreensBinding : public QObject
{
    Q_OBJECT

public:
    CallScreensBinding(platform::state::ProviderContainer& providers, platform::router::Router& router,
                       MatrixRoomService* rooms, QWidget* root);
    ~CallScreensBinding() override;

    static CallScreensBinding* current();
    // What a call screen is built with now.
    CallScreenContext context() const;
    // Presents a call that came in over `context`'s window.
    void presentIncomingCall(QWidget* context);

private:
    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    CallManagerSession* session_ = nullptr;
    QPointer<ActiveCallBar> bar_;
};

} // namespace zv
