#include "host/services/registrations.h"
#include "platform/web/lazy_web_view_service.h"

namespace zv::host {

// The embedded web view (Qt WebEngine, loaded from its plugin with the first view). The application's own
// link scheme is registered with the engine so that a sign-on page redirecting to it is offered to the view
// instead of the system.
void registerWebView(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::web::LazyWebViewService>(QStringList{QStringLiteral("zidirera")}));
}

} // namespace zv::host
