#include "platform/web/web_engine_view_service.h"

#include <QPointer>

#include <optional>
#include <utility>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace zv::platform::web {

namespace {

// The application's own schemes never load in a web view: a request that gets past the navigation handler
// is turned away.
class RefusingSchemeHandler final : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

class HandledPage final : public QWebEnginePage
{
public:
    HandledPage(QWebEngineProfile* profile, const WebViewHandlers* handlers)
        : QWebEnginePage(profile), handlers_(handlers)
    {
    }

    // The engine still reports a start and an end for a navigation it was told to refuse; its owner hears
    // neither. True (once per report) for the load events of such a navigation.
    bool isRefusedLoad(const QUrl& url, bool ends)
    {
        if (!refused_.contains(url))
            return false;
        if (ends)
            refused_.removeOne(url);
        return true;
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || !handlers_->navigationRequest)
            return true;
        const bool allowed = handlers_->navigationRequest(url);
        if (!allowed)
            refused_.append(url);
        return allowed;
    }

private:
    const WebViewHandlers* handlers_;
    QList<QUrl> refused_;
};

class EngineWebView final : public WebView
{
public:
    EngineWebView(QWidget* parent, const WebViewSettings& settings, WebViewHandlers handlers,
                  const QStringList& customSchemes)
        : handlers_(std::move(handlers))
    {
        // No storage name: an off-the-record profile, nothing of the session is written to disk.
        profile_ = new QWebEngineProfile();
        if (!settings.userAgent.isEmpty())
            profile_->setHttpUserAgent(settings.userAgent);
        for (const QString& scheme : customSchemes)
            profile_->installUrlSchemeHandler(scheme.toLatin1(), new RefusingSchemeHandler(profile_));

        page_ = new HandledPage(profile_, &handlers_);
        page_->setBackgroundColor(settings.background);
        QWebEngineSettings* pageSettings = page_->settings();
        pageSettings->setAttribute(QWebEngineSettings::JavascriptEnabled, settings.javaScriptEnabled);
        pageSettings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, settings.javaScriptEnabled);
        pageSettings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, settings.javaScriptEnabled);

        QObject::connect(page_, &QWebEnginePage::loadingChanged, page_, [this](const QWebEngineLoadingInfo& info) {
            loadingChanged(info);
        });
        QObject::connect(page_, &QWebEnginePage::loadProgress, page_, [this](int percent) {
            if (handlers_.progress)
                handlers_.progress(percent);
        });
        QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [this](const QUrl& url) {
            if (handlers_.urlChanged)
                handlers_.urlChanged(url);
        });

        view_ = new QWebEngineView(parent);
        view_->setPage(page_);
    }

    ~EngineWebView() override
    {
        // Nothing is reported once the owner lets go; the page goes before its profile.
        handlers_ = {};
        QObject::disconnect(page_, nullptr, nullptr, nullptr);
        delete view_.data();
        delete page_;
        delete profile_;
    }

    QWidget* widget() const override { return view_; }
    void load(const QUrl& url) override { page_->load(url); }
    void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
    QUrl url() const override { return page_->url(); }

private:
    // Every start the owner hears is followed by one end. A refused navigation reports neither of its own;
    // when it ends a load that was reported (a server redirect that was refused), that load ends.
    void loadingChanged(const QWebEngineLoadingInfo& info)
    {
        const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        if (page_->isRefusedLoad(info.url(), !started)) {
            if (!started && openLoad_)
                endLoad(*std::exchange(openLoad_, std::nullopt));
            return;
        }
        if (started) {
            openLoad_ = info.url();
            if (handlers_.pageStarted)
                handlers_.pageStarted(info.url());
            return;
        }
        openLoad_.reset();
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && handlers_.resourceError)
            handlers_.resourceError(info.errorString().isEmpty() ? QStringLiteral("error %1").arg(info.errorCode())
                                                                 : info.errorString());
        endLoad(info.url());
    }

    void endLoad(const QUrl& url)
    {
        if (handlers_.pageFinished)
            handlers_.pageFinished(url);
    }

    WebViewHandlers handlers_;
    std::optional<QUrl> openLoad_;
    QWebEngineProfile* profile_ = nullptr;
    HandledPage* page_ = nullptr;
    QPointer<QWebEngineView> view_;
};

} // namespace

WebEngineViewService::WebEngineViewService(QStringList customSchemes)
    : customSchemes_(std::move(customSchemes))
{
    for (const QString& name : customSchemes_) {
        const QByteArray scheme = name.toLatin1();
        if (QWebEngineUrlScheme::schemeByName(scheme).name().isEmpty()) {
            // No flags: a page served over the network may redirect to it, as a sign-on server does.
            QWebEngineUrlScheme registration(scheme);
            registration.setSyntax(QWebEngineUrlScheme::Syntax::Host);
            QWebEngineUrlScheme::registerScheme(registration);
        }
    }
}

std::unique_ptr<WebView> WebEngineViewService::create(QWidget* parent, const WebViewSettings& settings,
                                                      WebViewHandlers handlers)
{
    return std::make_unique<EngineWebView>(parent, settings, std::move(handlers), customSchemes_);
}

} // namespace zv::platform::web
