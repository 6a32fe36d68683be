#pragma once

#include "platform/web/web_view_service.h"

#include <QStringList>

namespace zv::platform::web {

// The embedded web view served by Qt WebEngine. Each view runs in a profile of its own that keeps nothing on
// disk (cookies and cache of a sign-on go with the view). `customSchemes` are the application's own URL
// schemes: they are registered with the engine when the service is made, which must happen before any other
// WebEngine object exists, so that a page or a server redirect that goes there is offered to the view's
// navigation handler instead of being handed to the system.
class WebEngineViewService final : public WebViewService
{
public:
    explicit WebEngineViewService(QStringList customSchemes);

    std::unique_ptr<WebView> create(QWidget* parent, const WebViewSettings& settings,
                                    WebViewHandlers handlers) override;

private:
    QStringList customSchemes_;
};

} // namespace zv::platform::web
