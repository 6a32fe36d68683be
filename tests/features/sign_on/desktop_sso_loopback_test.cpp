// The desktop sign-on loopback over real sockets on 127.0.0.1: the state value, what each request is
// answered, the one outcome of an attempt (token, cancel, time-out, browser failure) and the listener's end.
#include "features/sign_on/logic/desktop_sso_loopback.h"

#include "tests/features/sign_on/sign_on_test_support.h"
#include "tests/support/run_task.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::BrowserStandIn;
using test::HttpAnswer;
using test::httpGet;
using test::waitUntil;

// The authorisation URL the tests' builder makes from the loopback URL: the homeserver's sign-on redirect.
QUrl authorizationFor(const QUrl& redirect)
{
    return QUrl(u"https://hs.example/_matrix/client/v3/login/sso/redirect?redirectUrl="_s
                + QString::fromLatin1(QUrl::toPercentEncoding(redirect.toString())));
}

class LoopbackTest : public ::testing::Test
{
protected:
    std::unique_ptr<DesktopSsoLoopback> make(std::chrono::milliseconds timeout = 300s)
    {
        return std::make_unique<DesktopSsoLoopback>(authorizationFor, browser_.opener(), timeout);
    }

    // Starts the attempt and waits until the browser was asked to open the page.
    QCoro::Task<DesktopSsoResult> startAndWaitForBrowser(DesktopSsoLoopback& loopback)
    {
        auto task = loopback.start();
        EXPECT_TRUE(waitUntil([&] { return !browser_.opened.isEmpty(); }));
        return task;
    }

    BrowserStandIn browser_;
};

TEST(LoopbackState, IsFortyThreeUrlSafeCharactersAndFresh)
{
    const QRegularExpression urlSafe(u"^[A-Za-z0-9_-]{43}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString state = DesktopSsoLoopback::randomState();
        EXPECT_TRUE(urlSafe.match(state).hasMatch()) << state.toStdString();
        EXPECT_FALSE(state.contains(u'='));
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 50);
}

struct StateCase {
    const char* name;
    QString candidate;
    bool same;
};

void PrintTo(const StateCase& value, std::ostream* out)
{
    *out << value.name;
}

class LoopbackStateComparison : public ::testing::TestWithParam<StateCase>
{
};

TEST_P(LoopbackStateComparison, AcceptsOnlyTheExactValue)
{
    EXPECT_EQ(DesktopSsoLoopback::sameState(GetParam().candidate, u"abcDEF-_123"_s), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopbackStateComparison,
    ::testing::Values(StateCase{"Equal", u"abcDEF-_123"_s, true},
                      StateCase{"LastCharacterDiffers", u"abcDEF-_124"_s, false},
                      StateCase{"FirstCharacterDiffers", u"bbcDEF-_123"_s, false},
                      StateCase{"OneCharacterMore", u"abcDEF-_1234"_s, false},
                      StateCase{"OneCharacterLess", u"abcDEF-_12"_s, false},
                      StateCase{"OtherCase", u"ABCDEF-_123"_s, false},
                      StateCase{"Empty", QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TargetCase {
    const char* name;
    QString target;
    int status;
};

void PrintTo(const TargetCase& value, std::ostream* out)
{
    *out << value.name;
}

class LoopbackValidation : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(LoopbackValidation, AnswersEachRequestTarget)
{
    EXPECT_EQ(DesktopSsoLoopback::validate(GetParam().target, u"S7ate"_s), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopbackValidation,
    ::testing::Values(TargetCase{"SiteIcon", u"/favicon.ico"_s, 404},
                      TargetCase{"Root", u"/"_s, 404},
                      TargetCase{"PathWithTrailingSlash", u"/sso-callback/?state=S7ate&loginToken=t"_s, 404},
                      TargetCase{"PathInOtherCase", u"/SSO-callback?state=S7ate&loginToken=t"_s, 404},
                      TargetCase{"NoToken", u"/sso-callback?state=S7ate"_s, 400},
                      TargetCase{"EmptyToken", u"/sso-callback?state=S7ate&loginToken="_s, 400},
                      TargetCase{"NoState", u"/sso-callback?loginToken=t"_s, 400},
                      TargetCase{"StateOneCharacterOff", u"/sso-callback?state=S7atf&loginToken=t"_s, 400},
                      TargetCase{"StateOneCharacterLonger", u"/sso-callback?state=S7ate1&loginToken=t"_s, 400},
                      TargetCase{"OtherTokenKey", u"/sso-callback?state=S7ate&login_token=t"_s, 400},
                      TargetCase{"Valid", u"/sso-callback?state=S7ate&loginToken=t"_s, 200},
                      TargetCase{"ValidInOtherOrder", u"/sso-callback?loginToken=t&state=S7ate"_s, 200},
                      TargetCase{"ValidAbsoluteForm", u"http://127.0.0.1:9/sso-callback?state=S7ate&loginToken=t"_s, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopbackTest, AValidCallbackEndsWithTheTokenAfterWrongOnesAreTurnedAway)
{
    auto loopback = make();
    auto attempt = startAndWaitForBrowser(*loopback);

    // The browser opened the homeserver's page with the loopback URL as its redirect target.
    const QUrl redirect = loopback->redirectUrl();
    EXPECT_EQ(redirect.scheme(), u"http"_s);
    EXPECT_EQ(redirect.host(), u"127.0.0.1"_s);
    EXPECT_GT(redirect.port(), 0);
    EXPECT_EQ(redirect.path(), u"/sso-callback"_s);
    const QString state = QUrlQuery(redirect).queryItemValue(u"state"_s);
    EXPECT_EQ(state.size(), 43);
    EXPECT_EQ(QUrlQuery(redirect).queryItems().size(), 1);
    ASSERT_EQ(browser_.opened.size(), 1);
    EXPECT_EQ(browser_.opened.first(), authorizationFor(redirect));

    const quint16 port = quint16(redirect.port());
    const HttpAnswer icon = httpGet(port, "/favicon.ico");
    EXPECT_EQ(icon.status, 404);
    EXPECT_TRUE(icon.body.contains(u"Liên kết đăng nhập không hợp lệ"_s));
    const HttpAnswer wrong = httpGet(port, "/sso-callback?state=" + state.left(42).toLatin1() + "x&loginToken=t");
    EXPECT_EQ(wrong.status, 400);
    const HttpAnswer tokenless = httpGet(port, "/sso-callback?state=" + state.toLatin1());
    EXPECT_EQ(tokenless.status, 400);
    EXPECT_TRUE(loopback->isListening());

    const HttpAnswer valid = httpGet(port, "/sso-callback?state=" + state.toLatin1() + "&loginToken=syl_tok%2Ben");
    EXPECT_EQ(valid.status, 200);
    EXPECT_TRUE(valid.body.contains(u"Đăng nhập xong"_s));
    EXPECT_TRUE(valid.body.contains(u"Bạn có thể đóng tab này và quay lại ứng dụng i-Zentrivo@QVR."_s));
    EXPECT_TRUE(valid.body.contains(u"<title>i-Zentrivo@QVR</title>"_s));
    EXPECT_TRUE(valid.body.contains(u"lang=\"vi\""_s));
    EXPECT_EQ(valid.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(valid.header("cache-control"), "no-store");
    EXPECT_EQ(valid.header("referrer-policy"), "no-referrer");
    EXPECT_EQ(valid.header("connection"), "close");

    const DesktopSsoResult result = test::runTask(std::move(attempt));
    EXPECT_EQ(result, DesktopSsoResult::success(u"syl_tok+en"_s));
    // The listener is gone: the browser's next request finds nobody.
    EXPECT_FALSE(loopback->isListening());
    EXPECT_TRUE(loopback->redirectUrl().isEmpty());
    EXPECT_EQ(httpGet(port, "/sso-callback?state=" + state.toLatin1() + "&loginToken=again").status, 0);
}

TEST_F(LoopbackTest, ASecondCallbackBeforeTheListenerClosesIsGone)
{
    auto loopback = make();
    auto attempt = startAndWaitForBrowser(*loopback);
    const QByteArray callback = "/sso-callback?state="
        + QUrlQuery(loopback->redirectUrl()).queryItemValue(u"state"_s).toLatin1() + "&loginToken=t";
    const QList<HttpAnswer> answers = test::httpGetTogether(quint16(loopback->redirectUrl().port()),
                                                            {callback, callback});
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[1].status, 410);
    EXPECT_TRUE(answers[1].body.contains(u"Liên kết đăng nhập không hợp lệ"_s));
    EXPECT_EQ(test::runTask(std::move(attempt)), DesktopSsoResult::success(u"t"_s));
}

TEST_F(LoopbackTest, ASecondStartFailsAndLeavesTheFirstAttemptRunning)
{
    auto loopback = make();
    auto attempt = startAndWaitForBrowser(*loopback);
    try {
        test::runTask(loopback->start());
        FAIL() << "a second start was accepted";
    } catch (const DesktopSsoStateError& error) {
        EXPECT_STREQ(error.what(), "DesktopSsoLoopback runs a single flow; create a new instance to retry.");
    }
    EXPECT_TRUE(loopback->isListening());
    loopback->cancel();
    EXPECT_EQ(test::runTask(std::move(attempt)), DesktopSsoResult::cancelled);
}

TEST_F(LoopbackTest, CancelWhileBindingEndsCancelledAndNothingListens)
{
    auto loopback = make();
    auto attempt = loopback->start();
    loopback->cancel();
    EXPECT_EQ(test::runTask(std::move(attempt)), DesktopSsoResult::cancelled);
    EXPECT_FALSE(loopback->isListening());
    EXPECT_TRUE(browser_.opened.isEmpty());
}

TEST_F(LoopbackTest, CancelWhileWaitingClosesTheListener)
{
    auto loopback = make();
    auto attempt = startAndWaitForBrowser(*loopback);
    const quint16 port = quint16(loopback->redirectUrl().port());
    loopback->cancel();
    loopback->cancel();
    EXPECT_EQ(test::runTask(std::move(attempt)), DesktopSsoResult::cancelled);
    EXPECT_EQ(httpGet(port, "/sso-callback").status, 0);
}

TEST_F(LoopbackTest, DestroyingTheLoopbackCancelsTheAttempt)
{
    auto loopback = make();
    auto attempt = startAndWaitForBrowser(*loopback);
    loopback.reset();
    EXPECT_EQ(test::runTask(std::move(attempt)), DesktopSsoResult::cancelled);
}

struct BrowserCase {
    const char* name;
    BrowserStandIn::Answer answer;
};

void PrintTo(const BrowserCase& value, std::ostream* out)
{
    *out << value.name;
}

class LoopbackBrowserFailure : public LoopbackTest, public ::testing::WithParamInterface<BrowserCase>
{
};

TEST_P(LoopbackBrowserFailure, EndsTheAttemptAndClosesTheListener)
{
    browser_.answer = GetParam().answer;
    auto loopback = make();
    EXPECT_EQ(test::runTask(loopback->start()), DesktopSsoResult::browserFailed);
    EXPECT_FALSE(loopback->isListening());
    EXPECT_EQ(browser_.opened.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopbackBrowserFailure,
    ::testing::Values(BrowserCase{"AnswersNo", BrowserStandIn::Answer::no},
                      BrowserCase{"Throws", BrowserStandIn::Answer::fail}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopbackTest, WithoutACallbackTheAttemptTimesOut)
{
    auto loopback = make(300ms);
    auto attempt = startAndWaitForBrowser(*loopback);
    const quint16 port = quint16(loopback->redirectUrl().port());
    // A wrong callback does not stop the clock.
    EXPECT_EQ(httpGet(port, "/favicon.ico").status, 404);
    EXPECT_EQ(test::runTask(std::move(attempt), 5s), DesktopSsoResult::timedOut);
    EXPECT_FALSE(loopback->isListening());
    EXPECT_EQ(httpGet(port, "/sso-callback").status, 0);
}

TEST_F(LoopbackTest, ReopenOpensTheSamePageOnlyWhileWaiting)
{
    auto loopback = make();
    EXPECT_FALSE(test::runTask(loopback->reopenBrowser()));
    auto attempt = startAndWaitForBrowser(*loopback);
    EXPECT_TRUE(test::runTask(loopback->reopenBrowser()));
    ASSERT_EQ(browser_.opened.size(), 2);
    EXPECT_EQ(browser_.opened[1], browser_.opened[0]);

    // A reopen that fails leaves the attempt waiting.
    browser_.answer = BrowserStandIn::Answer::fail;
    EXPECT_FALSE(test::runTask(loopback->reopenBrowser()));
    EXPECT_TRUE(loopback->isListening());
    browser_.answer = BrowserStandIn::Answer::yes;

    const QByteArray callback = "/sso-callback?state="
        + QUrlQuery(loopback->redirectUrl()).queryItemValue(u"state"_s).toLatin1() + "&loginToken=t";
    EXPECT_EQ(httpGet(quint16(loopback->redirectUrl().port()), callback).status, 200);
    EXPECT_FALSE(test::runTask(loopback->reopenBrowser()));
    test::runTask(std::move(attempt));
    EXPECT_FALSE(test::runTask(loopback->reopenBrowser()));
    EXPECT_EQ(browser_.opened.size(), 3);
}

} // namespace
} // namespace zv
