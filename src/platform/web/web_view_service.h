#pragma once

#include "platform/services/platform_service.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace zv::platform::web {

// How an embedded web view is set up.
struct WebViewSettings {
    // Page scripts run without restriction.
    bool javaScriptEnabled = true;
    // Drawn behind pages before and while they paint.
    QColor background = Qt::white;
    // Sent as the User-Agent header and seen by scripts; empty keeps the engine's own.
    QString userAgent;
};

// What the owner of a web view hears. Every handler may be left empty. They are called on the UI thread, and
// never after the web view has been destroyed.
struct WebViewHandlers {
    // Before the main frame goes to `url` (typed, link, script or server redirect); false refuses it. A refused
    // navigation loads nothing and reports no start.
    std::function<bool(const QUrl& url)> navigationRequest;
    std::function<void(const QUrl& url)> pageStarted;
    std::function<void(const QUrl& url)> pageFinished;
    // Load progress of the main frame, 0 to 100.
    std::function<void(int percent)> progress;
    std::function<void(const QUrl& url)> urlChanged;
    // A load that failed, with the engine's description of why.
    std::function<void(const QString& description)> resourceError;
};

// One embedded web view: the widget to lay out and its controller. Destroying it destroys the widget.
class WebView
{
public:
    virtual ~WebView();

    virtual QWidget* widget() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
};

// The host's embedded web view (Chromium through Qt WebEngine on the desktop). Navigations to the custom URL
// schemes the host registered for the application reach navigationRequest like any other, and never load.
class WebViewService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.web_view/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // A new web view whose widget is a child of `parent`; null when the engine cannot be loaded
    // (unavailableReason() then says why).
    virtual std::unique_ptr<WebView> create(QWidget* parent, const WebViewSettings& settings,
                                            WebViewHandlers handlers) = 0;
};

} // namespace zv::platform::web
