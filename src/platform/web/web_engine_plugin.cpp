// The entry point of libzv_engine_web.so, the plugin that LazyWebViewService loads on the first web view.
#include "platform/services/engine_plugin.h"
#include "platform/web/web_engine_view_service.h"

// `arguments` are the application's own URL schemes: the service registers them with the engine before any
// other WebEngine object exists, as the engine requires.
ZV_ENGINE_PLUGIN_ENTRY
{
    return new zv::platform::web::WebEngineViewService(arguments);
}
