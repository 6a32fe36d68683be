// The desktop sign-on page over real loopback attempts: a token that comes back signs in through the
// creator's handler, failures are shown with Retry, a listener that cannot start is shown as a failure, and
// leaving the page ends the attempt.
#include "features/sign_on/screens/desktop_sso_screen.h"

#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_button.h"
#include "tests/features/sign_on/sign_on_screen_fixture.h"
#include "tests/features/sign_on/sign_on_test_support.h"
#include "tests/support/run_task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using Phase = DesktopSsoScreen::Phase;

// A loopback whose listener cannot be bound, as when the system refuses the socket.
class UnbindableLoopback final : public DesktopSsoLoopbackApi
{
public:
    QCoro::Task<DesktopSsoResult> start() override
    {
        throw DesktopSsoBindError(u"The address is not available"_s);
        co_return DesktopSsoResult::cancelled;
    }
    QCoro::Task<bool> reopenBrowser() override { co_return false; }
    void cancel() override {}
};

class DesktopSsoScreenTest : public test::SignOnScreenTest
{
protected:
    // A page as the sign-on starter opens it: real loopbacks, the test as the browser, and a handler that
    // records the tokens and answers `handlerAnswer`.
    DesktopSsoScreen* open(std::chrono::milliseconds timeout = 300s, const QString& baseUrl = u"https://matrix.org"_s)
    {
        auto factory = [this, timeout]() -> std::unique_ptr<DesktopSsoLoopbackApi> {
            ++attempts_;
            if (unbindable_)
                return std::make_unique<UnbindableLoopback>();
            auto loopback = std::make_unique<DesktopSsoLoopback>(
                [](const QUrl& redirect) { return redirect; }, browser_.opener(), timeout);
            loopbacks_.append(loopback.get());
            return loopback;
        };
        auto handler = [this](QString token) -> QCoro::Task<std::optional<QString>> { return handle(token); };
        page_ = new DesktopSsoScreen(baseUrl, u"home.example"_s, factory, handler);
        running_ = runSignOnPage(window_.get(), page_);
        return page_;
    }

    QCoro::Task<std::optional<QString>> handle(QString token)
    {
        tokens_.append(token);
        co_return handlerAnswer_;
    }

    // The browser follows the page it was asked to open back to the loopback with a login token.
    test::HttpAnswer callBack(const QString& token)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !browser_.opened.isEmpty(); }));
        const QUrl redirect = browser_.opened.last();
        return test::httpGet(quint16(redirect.port()), redirect.path().toLatin1() + "?state="
                                 + QUrlQuery(redirect).queryItemValue(u"state"_s).toLatin1() + "&loginToken="
                                 + token.toLatin1());
    }

    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        button->click();
        QCoreApplication::processEvents();
    }

    test::BrowserStandIn browser_;
    QList<QPointer<DesktopSsoLoopback>> loopbacks_;
    int attempts_ = 0;
    bool unbindable_ = false;
    QStringList tokens_;
    std::optional<QString> handlerAnswer_;
    QPointer<DesktopSsoScreen> page_;
    QCoro::Task<bool> running_;
};

TEST_F(DesktopSsoScreenTest, ATokenFromTheBrowserSignsInAndClosesWithYes)
{
    DesktopSsoScreen* page = open();
    EXPECT_EQ(page->phase(), Phase::waiting);
    EXPECT_EQ(page->title(), u"Đăng nhập Matrix SSO"_s);
    EXPECT_EQ(page->statusTitle()->text(), u"Đang chờ đăng nhập trên trình duyệt…"_s);
    EXPECT_TRUE(page->reopenButton()->isVisible());
    EXPECT_FALSE(page->retryButton()->isVisible());
    // The page covers the window like a pushed page.
    EXPECT_EQ(page->parentWidget(), window_.get());
    EXPECT_EQ(page->geometry(), window_->rect());

    EXPECT_EQ(callBack(u"syl_token1"_s).status, 200);
    EXPECT_TRUE(test::runTask(std::move(running_)));
    EXPECT_EQ(tokens_, QStringList{u"syl_token1"_s});
    EXPECT_EQ(attempts_, 1);
}

TEST_F(DesktopSsoScreenTest, ReopenAsksTheBrowserAgain)
{
    DesktopSsoScreen* page = open();
    ASSERT_TRUE(test::waitUntil([&] { return browser_.opened.size() == 1; }));
    click(page->reopenButton());
    ASSERT_TRUE(test::waitUntil([&] { return browser_.opened.size() == 2; }));
    EXPECT_EQ(browser_.opened[0], browser_.opened[1]);
    EXPECT_EQ(page->phase(), Phase::waiting);
}

TEST_F(DesktopSsoScreenTest, AFailedSignInShowsTheHandlersTextAndRetryStartsAFreshAttempt)
{
    handlerAnswer_ = u"MatrixServiceError: Invalid login token"_s;
    DesktopSsoScreen* page = open();
    EXPECT_EQ(callBack(u"syl_stale"_s).status, 200);
    ASSERT_TRUE(test::waitUntil([&] { return page->phase() == Phase::failed; }));
    EXPECT_EQ(page->statusTitle()->text(), u"Chưa đăng nhập được"_s);
    EXPECT_EQ(page->statusDetail()->text(), u"MatrixServiceError: Invalid login token"_s);
    EXPECT_TRUE(page->retryButton()->isVisible());
    EXPECT_TRUE(page->cancelButton()->isVisible());
    EXPECT_FALSE(page->reopenButton()->isVisible());

    const QUrl first = browser_.opened.last();
    handlerAnswer_.reset();
    click(page->retryButton());
    EXPECT_EQ(page->phase(), Phase::waiting);
    EXPECT_FALSE(page->errorText().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return browser_.opened.size() == 2; }));
    const QUrl second = browser_.opened.last();
    EXPECT_NE(QUrlQuery(second).queryItemValue(u"state"_s), QUrlQuery(first).queryItemValue(u"state"_s));
    EXPECT_NE(second.port(), first.port());
    // The first attempt's tab reaches nothing any more.
    EXPECT_EQ(test::httpGet(quint16(first.port()), "/sso-callback").status, 0);

    EXPECT_EQ(callBack(u"syl_fresh"_s).status, 200);
    EXPECT_TRUE(test::runTask(std::move(running_)));
    EXPECT_EQ(tokens_, (QStringList{u"syl_stale"_s, u"syl_fresh"_s}));
}

struct FailureCase {
    const char* name;
    test::BrowserStandIn::Answer browser;
    std::chrono::milliseconds timeout;
    bool unbindable;
    const char* text;
};

void PrintTo(const FailureCase& value, std::ostream* out)
{
    *out << value.name;
}

class DesktopSsoScreenFailures : public DesktopSsoScreenTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(DesktopSsoScreenFailures, ShowTheirTextWithRetryAndCancel)
{
    browser_.answer = GetParam().browser;
    unbindable_ = GetParam().unbindable;
    DesktopSsoScreen* page = open(GetParam().timeout);
    ASSERT_TRUE(test::waitUntil([&] { return page->phase() == Phase::failed; }, 5s));
    EXPECT_EQ(page->statusDetail()->text(), QString::fromUtf8(GetParam().text));
    EXPECT_TRUE(page->retryButton()->isVisible());
    for (const auto& loopback : loopbacks_)
        EXPECT_FALSE(loopback && loopback->isListening());

    click(page->cancelButton());
    EXPECT_FALSE(test::runTask(std::move(running_)));
    EXPECT_TRUE(tokens_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, DesktopSsoScreenFailures,
    ::testing::Values(
        FailureCase{"TimedOut", test::BrowserStandIn::Answer::yes, 200ms, false,
                    "Hết thời gian chờ đăng nhập. Bấm Thử lại để mở trình duyệt lần nữa."},
        FailureCase{"BrowserFailed", test::BrowserStandIn::Answer::no, 300s, false,
                    "Không mở được trình duyệt. Hãy thử lại hoặc đăng nhập bằng tài khoản và mật khẩu."},
        FailureCase{"ListenerCannotStart", test::BrowserStandIn::Answer::yes, 300s, true,
                    "Không khởi động được bộ nhận kết quả đăng nhập trên máy này. Hãy thử lại hoặc đăng nhập bằng "
                    "tài khoản và mật khẩu."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopSsoScreenTest, CancelAndBackNavigationEndTheAttemptAndCloseTheListener)
{
    for (const bool escape : {false, true}) {
        DesktopSsoScreen* page = open();
        ASSERT_TRUE(test::waitUntil([&] { return !loopbacks_.isEmpty() && loopbacks_.last()->isListening(); }));
        const quint16 port = quint16(loopbacks_.last()->redirectUrl().port());
        if (escape)
            QTest::keyClick(page, Qt::Key_Escape);
        else
            click(page->cancelButton());
        EXPECT_FALSE(test::runTask(std::move(running_)));
        // A late callback in the browser no longer reaches anything.
        EXPECT_EQ(test::httpGet(port, "/sso-callback?state=x&loginToken=late").status, 0);
        EXPECT_TRUE(tokens_.isEmpty());
    }
}

TEST_F(DesktopSsoScreenTest, TheOrganisationsAddressGetsItsTitle)
{
    EXPECT_EQ(DesktopSsoScreen::titleFor(u"https://matrix.home.example"_s, u"home.example"_s), u"Đăng nhập QVR SSO"_s);
    EXPECT_EQ(DesktopSsoScreen::titleFor(u"https://matrix.org"_s, u"home.example"_s), u"Đăng nhập Matrix SSO"_s);
    EXPECT_EQ(DesktopSsoScreen::titleFor(u"https://matrix.org"_s, QString()), u"Đăng nhập Matrix SSO"_s);
}

TEST_F(DesktopSsoScreenTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? u"dark"_s : u"light"_s;
        handlerAnswer_ = u"MatrixServiceError: Invalid login token"_s;
        DesktopSsoScreen* page = open(300s, u"https://matrix.home.example"_s);
        ASSERT_TRUE(test::waitUntil([&] { return !browser_.opened.isEmpty(); }));
        screenshot(*window_, u"desktop-sso-waiting-"_s + theme);
        callBack(u"syl_x"_s);
        ASSERT_TRUE(test::waitUntil([&] { return page->phase() == Phase::failed; }));
        screenshot(*window_, u"desktop-sso-failed-"_s + theme);
        page->goBack();
        test::runTask(std::move(running_));
        browser_.opened.clear();
    }
}

} // namespace
} // namespace zv
