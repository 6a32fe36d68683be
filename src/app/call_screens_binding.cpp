#include "app/call_screens_binding.h"

#include "app/screen_registry.h"
#include "features/calls/call_history_screen.h"
#include "features/calls/call_screen.h"
#include "platform/router/router.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

void openOutgoingCallScreen(QWidget* context, const OutgoingCallRequest& request)
{
    Q_UNUSED(context);
    qInfo().noquote() << u"☎️ [Calls] "_s + (request.isVideo ? u"video"_s : u"voice"_s) + u" call to "_s
            + request.peerUserId + u" in "_s + request.roomId + u": the call manager is not installed"_s;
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
