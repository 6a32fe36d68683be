#pragma once

#include "platform/services/engine_plugin.h"
#include "platform/web/web_view_service.h"

#include <QStringList>

namespace zv::platform::web {

// The web view service the host registers. The Qt WebEngine implementation (WebEngineViewService) lives in
// the plugin libzv_engine_web.so, which this proxy loads when the first view is created, so that a session
// that never shows a web page maps neither Chromium nor Qt Quick nor an OpenGL driver. `customSchemes` go to
// the plugin, which registers them with the engine before it makes anything else.
class LazyWebViewService final : public WebViewService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_web.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyWebViewService(QStringList customSchemes, QString pluginFile = QString::fromLatin1(kPluginFile));

    // Unavailable once the plugin is known to be missing or failed to load.
    bool isAvailable() const override;
    QString unavailableReason() const override;

    // Null when the engine cannot be loaded; unavailableReason() then says why.
    std::unique_ptr<WebView> create(QWidget* parent, const WebViewSettings& settings,
                                    WebViewHandlers handlers) override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }
    // The engine's own service once loaded, else null; the same object for the rest of the process.
    const WebViewService* engine() const;

private:
    mutable EnginePlugin plugin_;
};

} // namespace zv::platform::web
