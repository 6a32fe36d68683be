#pragma once

class QWidget;

namespace zv::platform {
class PlatformRegistry;
}

// The one entry point that the host looks up in the application library by name. It receives the
// registry of platform services and the view to fill, and returns 0 when the application started.
#define ZV_APP_ENTRY_SYMBOL "zv_app_main"
using ZvAppEntry = int (*)(zv::platform::PlatformRegistry* registry, QWidget* view);
