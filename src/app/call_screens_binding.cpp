#include "app/call_screens_binding.h"

#include "app/call_manager_session.h"
#include "app/screen_registry.h"
#include "core/l10n/l10n_providers.h"
#include "features/calls/call_history_screen.h"
#include "features/calls/call_screen.h"
#include "features/calls/incoming_call_presenter.h"
#include "features/calls/outgoing_call_screen.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {
QPointer<CallScreensBinding> currentBinding;
} // namespace

CallScreensBinding::CallScreensBinding(platform::state::ProviderContainer& providers, platform::router::Router& router,
                                       MatrixRoomService* rooms, QWidget* root)
    : QObject(root), providers_(providers), router_(&router)
{
    session_ = new CallManagerSession(providers_, rooms, this);
    currentBinding = this;
    // The bar watches the call and presents incoming calls over the whole window, wide or narrow.
    if (root)
        bar_ = new ActiveCallBar(root->window(), context());
}

CallScreensBinding::~CallScreensBinding()
{
    delete bar_.data();
}

CallScreensBinding* CallScreensBinding::current()
{
    return currentBinding;
}

CallScreenContext CallScreensBinding::context() const
{
    CallScreenContext made;
    made.session = session_;
    QPointer<platform::router::Router> router = router_;
    made.openLocation = [router](const QString& location) {
        if (router)
            router->push(location);
    };
    made.l10n = providers_.read(l10nProvider);
    return made;
}

void CallScreensBinding::presentIncomingCall(QWidget* context)
{
    IncomingCallPresenter::instance().present(context, this->context());
}

void openOutgoingCallScreen(QWidget* context, const OutgoingCallRequest& request)
{
    CallScreensBinding* binding = CallScreensBinding::current();
    if (!binding || !context) {
        qWarning().noquote() << u"⚠️ [Calls] no call screens in this window: the call to "_s + request.peerUserId
                + u" was not placed"_s;
        return;
    }
    OutgoingCallScreen::open(context, binding->context(), request);
}

void registerCallScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"CallScreen"_s, [](const ScreenContext& context) -> QWidget* {
        QPointer<platform::router::Router> router(context.router);
        return new CallScreen(context.arguments.value(u"videoOn"_s).toBool(),
                              context.arguments.value(u"callerName"_s).toString(), [router] {
                                  if (router && router->canPop())
                                      router->pop();
                              });
    });
    screens.registerScreen(u"CallHistoryScreen"_s, [](const ScreenContext& context) -> QWidget* {
        QPointer<platform::router::Router> router(context.router);
        std::function<void()> back;
        if (router && router->canPop())
            back = [router] {
                if (router && router->canPop())
                    router->pop();
            };
        return new CallHistoryScreen(context.providers, openOutgoingCallScreen, std::move(back));
    });
}

} // namespace zv
