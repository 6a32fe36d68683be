// The sign-on callback page through the application's router: the token form without a token, a token of a
// sign-on this process started signing in on that sign-on's homeserver, and the failure state with its
// pasted-token form.
#include "features/sign_on/screens/sso_callback_screen.h"

#include "shared/widgets/vanu_button.h"
#include "tests/features/sign_on/sign_on_router_fixture.h"
#include "tests/features/sign_on/sign_on_test_support.h"
#include "tests/support/fault_server.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// Nothing listens on the discard port of the loopback interface: a sign-in there fails at once.
const QString kUnreachableHomeserver = u"http://127.0.0.1:9"_s;

class SsoCallbackScreenTest : public test::SignOnRouterTest
{
};

TEST_F(SsoCallbackScreenTest, WithoutATokenItAsksForOneOnTheDefaultHomeserver)
{
    router(u"https://matrix.home.example"_s);
    auto* screen = qobject_cast<SsoCallbackScreen*>(show(u"/sso-callback"_s));
    ASSERT_NE(screen, nullptr);
    QTest::qWait(50);
    EXPECT_FALSE(screen->isProcessing());
    EXPECT_FALSE(screen->errorText().has_value());
    EXPECT_EQ(screen->activeHomeserver(), u"https://matrix.home.example"_s);
    EXPECT_EQ(screen->tokenCaption()->text(), u"Matrix Login Token"_s);
    EXPECT_EQ(screen->tokenInput()->placeholderText(), u"Nhập token từ SSO redirect..."_s);
    EXPECT_EQ(screen->signInButton()->text(), u"Đăng nhập"_s);
    // No sign-in was attempted: the session was never even started.
    EXPECT_EQ(service_->state(), MatrixServiceState::uninitialized);
    // An empty or blank input sends nothing either.
    screen->tokenInput()->setText(u"   "_s);
    screen->signInButton()->click();
    EXPECT_FALSE(screen->isProcessing());

    screen->backButton()->click();
    EXPECT_EQ(router_->router().location(), u"/login"_s);
}

TEST_F(SsoCallbackScreenTest, ATokenOfNoWaitingSignOnShowsNoCallbackPage)
{
    router(kUnreachableHomeserver);
    QWidget* page = show(u"/sso-callback?loginToken=syl_stray"_s);
    EXPECT_EQ(qobject_cast<SsoCallbackScreen*>(page), nullptr);
    EXPECT_EQ(service_->state(), MatrixServiceState::uninitialized);
}

TEST_F(SsoCallbackScreenTest, AFailedSignInShowsTheErrorAndThePastedTokenForm)
{
    router(u"https://matrix.home.example"_s);
    const QString state = signOns_.begin(kUnreachableHomeserver);
    auto* screen = qobject_cast<SsoCallbackScreen*>(
        show(u"/login/sso-callback?loginToken=syl_first&state="_s + state));
    ASSERT_NE(screen, nullptr);
    // The sign-on's own homeserver, not the default one.
    EXPECT_EQ(screen->activeHomeserver(), kUnreachableHomeserver);
    EXPECT_TRUE(screen->isProcessing());
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isProcessing(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(screen->errorText().has_value());
    EXPECT_TRUE(screen->errorText()->startsWith(u"MatrixServiceError: "_s)) << screen->errorText()->toStdString();
    EXPECT_EQ(screen->errorLabel()->text(), *screen->errorText());
    EXPECT_EQ(screen->tokenCaption()->text(), u"Hoặc dán Matrix Login Token"_s);
    EXPECT_EQ(screen->tokenInput()->placeholderText(), u"syl_..."_s);
    EXPECT_EQ(screen->signInButton()->text(), u"Tiếp tục với Token này"_s);
    EXPECT_FALSE(service_->isLoggedIn());

    // A pasted token is tried on the same homeserver.
    screen->tokenInput()->setText(u"  syl_pasted  "_s);
    screen->signInButton()->click();
    EXPECT_TRUE(screen->isProcessing());
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isProcessing(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(screen->errorText().has_value());
    EXPECT_EQ(router_->router().location().section(u'?', 0, 0), u"/login/sso-callback"_s);
}

TEST_F(SsoCallbackScreenTest, Screenshots)
{
    router(u"https://matrix.home.example"_s);
    // A homeserver that takes its time and then refuses the token, so both states can be seen.
    test::FaultServer homeserver;
    test::FaultReply refusal = test::FaultReply::body(
        403, R"({"errcode":"M_FORBIDDEN","error":"Invalid login token"})", "application/json");
    refusal.headerDelay = std::chrono::milliseconds(1500);
    homeserver.on("/_matrix/client/v3/login", refusal);
    const QString slowHomeserver = homeserver.url(u"/"_s).toString().chopped(1);
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? u"dark"_s : u"light"_s;
        auto* screen = qobject_cast<SsoCallbackScreen*>(show(u"/sso-callback"_s));
        ASSERT_NE(screen, nullptr);
        screenshot(*window_, u"sso-callback-form-"_s + theme);
        const QString state = signOns_.begin(slowHomeserver);
        screen = qobject_cast<SsoCallbackScreen*>(show(u"/sso-callback?loginToken=syl_x&state="_s + state));
        ASSERT_NE(screen, nullptr);
        QTest::qWait(30);
        screenshot(*window_, u"sso-callback-processing-"_s + theme);
        ASSERT_TRUE(test::waitUntil([&] { return !screen->isProcessing(); }, std::chrono::seconds(60)));
        screenshot(*window_, u"sso-callback-error-"_s + theme);
    }
}

} // namespace
} // namespace zv
