#pragma once

#include "core/matrix/session/pending_sign_ons.h"
#include "features/sign_on/widgets/sign_on_page.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;

namespace zv {

class VanuAppBar;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}
namespace platform::web {
class WebView;
class WebViewService;
} // namespace platform::web

// How a single sign-on is carried out: through the system browser and the loopback, or in the embedded web
// view of InAppSsoScreen.
enum class SsoLaunchMode { systemBrowserLoopback, inAppWebView };

// A single sign-on inside the embedded web view: it loads the homeserver's sign-on page with the application
// link "zidirera://login" (and a one-time state) as the redirect target, and takes the login token over from
// the final redirect, which never loads. The token counts only with the state of this screen's sign-on, and
// only for the homeserver it began with. Closes with yes once signed in (or goes to "/" when nobody shows it
// as a page), with no on back navigation. It resets no service itself: its creator completes the sign-in.
class InAppSsoScreen : public SignOnPage
{
    Q_OBJECT

public:
    static constexpr auto kSignInLimit = std::chrono::seconds(60);
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Linux; Android 14; Pixel 8 Pro) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/128.0.6613.88 Mobile Safari/537.36";

    // `baseUrl`: the homeserver's https base URL; `identityProvider`: the provider id, empty for none;
    // `organisationDomain`: the deployment setting that decides the title (empty matches nothing).
    // `webViews`: the embedded web view; null takes the one the host registered.
    // `signOns`: the process's waiting sign-ons, which the sign-on callback route checks, so that a sign-on
    // finished in the system browser ("open in external browser") comes back to the callback with a state the
    // route knows; null keeps the states in this screen only. The screen's waiting state leaves it with the
    // screen.
    InAppSsoScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                   QString baseUrl, QString identityProvider, QString organisationDomain,
                   std::shared_ptr<platform::web::WebViewService> webViews = nullptr,
                   PendingSignOns* signOns = nullptr, QWidget* parent = nullptr);
    ~InAppSsoScreen() override;

    // The sign-on URL the web view loads first.
    QUrl ssoUrl() const { return ssoUrl_; }
    QString currentUrl() const { return currentUrl_; }
    bool isPageLoading() const { return pageLoading_; }
    bool isLoggingIn() const { return loggingIn_; }
    std::optional<QString> errorText() const { return errorText_; }
    double progress() const { return progress_; }
    QString title() const;
    platform::web::WebView* webView() const { return webView_.get(); }
    VanuAppBar* appBar() const { return appBar_; }
    QWidget* signingInLayer() const { return signingInLayer_; }
    QWidget* errorCard() const { return errorCard_; }

    // The web view's handler of every URL it reports: true when the URL was taken over (a navigation to it
    // must be refused), which starts the sign-in with the intercepted token.
    bool checkInterceptToken(const QUrl& url);

    // Opens the sign-on URL in the system browser.
    void openInExternalBrowser();
    void reloadPage();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initWebView(std::shared_ptr<platform::web::WebViewService> webViews);
    void beginSignOn();
    QCoro::Task<void> handleLoginWithToken(QString token, QString homeserver);
    void setError(std::optional<QString> text);
    void updateProgress();
    void layoutOverlays();
    void applyTheme();

    platform::state::ProviderContainer& providers_;
    platform::router::Router* router_;
    QString baseUrl_;
    QString identityProvider_;
    QString organisationDomain_;

    PendingSignOns ownSignOns_;
    PendingSignOns& signOns_;
    QString state_; // of the sign-on waiting now
    QUrl ssoUrl_;
    QString currentUrl_;
    bool pageLoading_ = true;
    bool loggingIn_ = false;
    std::optional<QString> errorText_;
    double progress_ = 0.0;

    VanuAppBar* appBar_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* signingInLayer_ = nullptr;
    QWidget* signingInCard_ = nullptr;
    QLabel* signingInTitle_ = nullptr;
    QLabel* signingInDetail_ = nullptr;
    QWidget* errorCard_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    std::unique_ptr<platform::web::WebView> webView_;
};

} // namespace zv
