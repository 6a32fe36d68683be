#include "platform/web/web_view_service.h"

namespace zv::platform::web {

WebView::~WebView() = default;

} // namespace zv::platform::web
