// The in-app sign-on in the real embedded web view. The local test homeserver has no single sign-on, so a
// local page server stands in for the sign-on server's last page, which sends the browser to the redirect
// target with a login token (and answers the token sign-in with 404): the screen takes the token over only
// with its own sign-on's state, signs in on its own homeserver, and never loads the link.
#include "features/sign_on/screens/in_app_sso_screen.h"

#include "platform/web/web_view_service.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/features/sign_on/sign_on_screen_fixture.h"
#include "tests/features/sign_on/sign_on_test_support.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// A sign-on server's last page: after a moment it sends the browser to the redirect target it was given,
// with a login token added (or to `target` when one is given).
QString finalPage(const QString& token, const QString& target = {})
{
    const QString destination = target.isEmpty()
        ? u"new URLSearchParams(location.search).get('redirectUrl') + '&loginToken=%1'"_s.arg(token)
        : u"'%1'"_s.arg(target);
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"font-family:sans-serif;"
           u"padding:24px\"><h2>Đăng nhập tổ chức</h2><p>Đang chuyển về ứng dụng…</p><script>"
           u"setTimeout(function(){ location.href = "_s
        + destination + u"; }, %1);</script></body></html>"_s;
}

class InAppSsoScreenTest : public test::SignOnScreenTest
{
protected:
    // The homeserver's sign-on redirect for the "oidc" provider answers `html`; returns the base URL.
    QString serveSignOnPage(const QString& html, int delayMs = 100)
    {
        server_.on("/_matrix/client/v3/login/sso/redirect/oidc",
                   test::FaultReply::body(200, QString(html).replace(u"%1"_s, QString::number(delayMs)).toUtf8(),
                                          "text/html; charset=utf-8"));
        return server_.url(u"/"_s).toString();
    }

    // The homeserver refuses the token, as a homeserver does with a token it did not issue, after `delay`.
    void refuseTokens(std::chrono::milliseconds delay = 0ms)
    {
        test::FaultReply refusal = test::FaultReply::body(
            403, R"({"errcode":"M_FORBIDDEN","error":"Invalid login token"})", "application/json");
        refusal.headerDelay = delay;
        server_.on("/_matrix/client/v3/login", refusal);
    }

    InAppSsoScreen* open(const QString& baseUrl)
    {
        screen_ = new InAppSsoScreen(*providers_, nullptr, baseUrl, u" oidc "_s, u"home.example"_s);
        running_ = runSignOnPage(window_.get(), screen_);
        return screen_;
    }

    static QString stateOf(const QUrl& ssoUrl)
    {
        const QUrl redirect(QUrlQuery(ssoUrl).queryItemValue(u"redirectUrl"_s, QUrl::FullyDecoded));
        return QUrlQuery(redirect).queryItemValue(u"state"_s);
    }

    test::FaultServer server_;
    QPointer<InAppSsoScreen> screen_;
    QCoro::Task<bool> running_;
};

TEST_F(InAppSsoScreenTest, LoadsTheHomeserversSignOnPageWithItsOwnStateAndUserAgent)
{
    const QString base = serveSignOnPage(u"<html><body>idp</body></html>"_s);
    InAppSsoScreen* screen = open(base);
    ASSERT_NE(screen->webView(), nullptr);
    const QUrl sso = screen->ssoUrl();
    EXPECT_TRUE(sso.path().endsWith(u"/_matrix/client/v3/login/sso/redirect/oidc"_s)) << sso.toString().toStdString();
    const QUrl redirect(QUrlQuery(sso).queryItemValue(u"redirectUrl"_s, QUrl::FullyDecoded));
    EXPECT_EQ(redirect.scheme(), u"zidirera"_s);
    EXPECT_EQ(redirect.host(), u"login"_s);
    EXPECT_EQ(stateOf(sso).size(), 64);
    EXPECT_EQ(screen->appBar()->title(), u"Đăng nhập Matrix SSO"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isPageLoading(); }));
    EXPECT_EQ(screen->webView()->url(), sso);
    EXPECT_EQ(screen->currentUrl(), sso.toString());
    EXPECT_DOUBLE_EQ(screen->progress(), 1.0);
    EXPECT_FALSE(screen->errorText().has_value());
}

TEST_F(InAppSsoScreenTest, TheFinalRedirectIsTakenOverAndSignsInOnTheSignOnsHomeserver)
{
    const QString base = serveSignOnPage(finalPage(u"syl_web"_s), 400);
    refuseTokens();
    InAppSsoScreen* screen = open(base);
    const QUrl first = screen->ssoUrl();
    ASSERT_TRUE(test::waitUntil([&] { return screen->isLoggingIn(); }));
    EXPECT_TRUE(screen->signingInLayer()->isVisible());
    // While the sign-in runs, every navigation is refused.
    EXPECT_TRUE(screen->checkInterceptToken(QUrl(u"https://elsewhere.example/"_s)));
    // The sign-in went to the sign-on's homeserver (which refuses it) and the link never loaded.
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isLoggingIn(); }, 60s));
    EXPECT_EQ(screen->errorText(), u"MatrixServiceError: Invalid login token"_s);
    EXPECT_TRUE(screen->errorCard()->isVisible());
    EXPECT_FALSE(screen->signingInLayer()->isVisible());
    EXPECT_NE(screen->webView()->url().scheme(), u"zidirera"_s);
    EXPECT_FALSE(service_->isLoggedIn());
    bool askedToSignIn = false;
    for (const auto& request : server_.requests())
        askedToSignIn = askedToSignIn || (request.method == "POST" && request.target == "/_matrix/client/v3/login");
    EXPECT_TRUE(askedToSignIn);
    // The spent state gave way to a fresh sign-on, loaded so the user can try again in place.
    EXPECT_NE(stateOf(screen->ssoUrl()), stateOf(first));
    EXPECT_FALSE(screen->isClosed());
}

// Opened in the system browser, the sign-on comes back through the application link to the callback route,
// which knows only the process's waiting sign-ons: the screen's state has to be one of them while it waits.
TEST_F(InAppSsoScreenTest, ItsStateWaitsInTheProcessSignOnsWhileTheScreenIsOpen)
{
    const QString base = serveSignOnPage(u"<html><body>idp</body></html>"_s);
    PendingSignOns process;
    screen_ = new InAppSsoScreen(*providers_, nullptr, base, u" oidc "_s, u"home.example"_s, nullptr, &process);
    running_ = runSignOnPage(window_.get(), screen_);
    const QString state = stateOf(screen_->ssoUrl());
    ASSERT_TRUE(process.isWaiting());

    {
        PendingSignOns copy = process;
        EXPECT_EQ(copy.claim(state), std::optional<QString>(base));
    }
    screen_->goBack();
    ASSERT_TRUE(test::waitUntil([&] { return screen_.isNull(); }));
    EXPECT_FALSE(process.isWaiting());
    EXPECT_EQ(process.claim(state), std::nullopt);
}

TEST_F(InAppSsoScreenTest, ALinkWithAStateOfNoWaitingSignOnIsRefused)
{
    const QString base = serveSignOnPage(finalPage(QString(), u"zidirera://login?state=forged&loginToken=syl_evil"_s));
    InAppSsoScreen* screen = open(base);
    ASSERT_TRUE(test::waitUntil([&] { return screen->errorText().has_value(); }));
    EXPECT_EQ(*screen->errorText(), u"Liên kết đăng nhập này không thuộc lần đăng nhập đang chờ hoặc đã được dùng. "
                                    u"Không có tài khoản nào được đăng nhập."_s);
    EXPECT_FALSE(screen->isLoggingIn());
    EXPECT_EQ(service_->state(), MatrixServiceState::uninitialized);
    // A page's own token that belongs to no sign-on is left to the page.
    EXPECT_FALSE(screen->checkInterceptToken(QUrl(u"https://sso.example/cb?loginToken=syl_page"_s)));
}

TEST_F(InAppSsoScreenTest, BackNavigationClosesWithNo)
{
    InAppSsoScreen* screen = open(serveSignOnPage(u"<html><body>idp</body></html>"_s));
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_FALSE(test::runTask(std::move(running_)));
}

TEST_F(InAppSsoScreenTest, WithoutAHomeserverNothingLoads)
{
    InAppSsoScreen* screen = open(QString());
    EXPECT_EQ(screen->webView(), nullptr);
    EXPECT_TRUE(screen->errorText().has_value());
    EXPECT_FALSE(screen->checkInterceptToken(QUrl(u"zidirera://login?loginToken=syl_x"_s)) && screen->isLoggingIn());
    EXPECT_FALSE(screen->isLoggingIn());
}

TEST_F(InAppSsoScreenTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? u"dark"_s : u"light"_s;
        refuseTokens(1500ms);
        InAppSsoScreen* screen = open(serveSignOnPage(finalPage(u"syl_shot"_s), 1500));
        ASSERT_TRUE(test::waitUntil([&] { return !screen->isPageLoading(); }));
        screenshot(*window_, u"in-app-sso-page-"_s + theme);
        ASSERT_TRUE(test::waitUntil([&] { return screen->isLoggingIn(); }));
        screenshot(*window_, u"in-app-sso-signing-in-"_s + theme);
        ASSERT_TRUE(test::waitUntil([&] { return !screen->isLoggingIn(); }, 60s));
        screenshot(*window_, u"in-app-sso-error-"_s + theme);
        screen->goBack();
        test::runTask(std::move(running_));
    }
}

} // namespace
} // namespace zv
