#include "app/matrix_session_lease.h"
#include "app/matrix_session_waiting_app.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include "shared/widgets/busy_spinner.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::waitUntil;

QCoro::Task<void> countRun(std::shared_ptr<int> runs)
{
    ++*runs;
    co_return;
}

// Two windows of one user: each a lease over the same data folder, as two processes would have.
class MatrixSessionLeaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::unique_ptr<MatrixSessionLease> window(int retryMs = 20)
    {
        auto lease = std::make_unique<MatrixSessionLease>(folder_.filePath(u"data"_s), retryMs);
        lease->start();
        return lease;
    }

    QTemporaryDir folder_;
};

TEST_F(MatrixSessionLeaseTest, SecondWindowWaitsUntilTheFirstLetsGo)
{
    auto first = window();
    ASSERT_TRUE(first->isHeld());
    EXPECT_FALSE(first->attempt().waiting->value());
    EXPECT_TRUE(waitUntil([&] { return first->attempt().ready.isFinished(); }));
    EXPECT_TRUE(QFileInfo::exists(first->lockFilePath()));

    auto second = window();
    EXPECT_FALSE(second->isHeld());
    EXPECT_TRUE(second->attempt().waiting->value());

    // The gate shows the waiting screen and holds the Matrix step back while the first window lives.
    auto runs = std::make_shared<int>(0);
    int waitingShown = 0;
    bool gateDone = false;
    auto gate = [](MatrixSessionLeaseAttempt attempt, std::shared_ptr<int> runs, int* shown, bool* done)
        -> QCoro::Task<void> {
        auto work = runMatrixSessionGate([runs] { return countRun(runs); }, attempt, [shown] { ++*shown; });
        co_await work;
        *done = true;
    };
    auto running = gate(second->attempt(), runs, &waitingShown, &gateDone);
    EXPECT_EQ(waitingShown, 1);
    EXPECT_FALSE(waitUntil([&] { return gateDone; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(*runs, 0);

    // Closing the first window gives the store to the second.
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return gateDone; }));
    EXPECT_TRUE(second->isHeld());
    EXPECT_FALSE(second->attempt().waiting->value());
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(waitingShown, 1);
}

TEST_F(MatrixSessionLeaseTest, ReleaseFreesTheLockForTheNextWindow)
{
    auto first = window();
    ASSERT_TRUE(first->isHeld());
    first->release();
    EXPECT_FALSE(QFileInfo::exists(first->lockFilePath()));
    auto next = window();
    EXPECT_TRUE(next->isHeld());
    EXPECT_TRUE(waitUntil([&] { return next->attempt().ready.isFinished(); }));
}

TEST_F(MatrixSessionLeaseTest, LoginLinkOfTheWaitingWindowReachesTheHolder)
{
    auto first = window();
    QSignalSpy received(first.get(), &MatrixSessionLease::linkReceived);
    auto second = window();
    ASSERT_TRUE(second->attempt().waiting->value());

    second->handOver(u"https://example.org/not-a-sign-in-link"_s);
    const QString link = u"zidirera://login/sso-callback?loginToken=abc&state=s1"_s;
    second->handOver(link);
    ASSERT_TRUE(waitUntil([&] { return received.count() > 0; }));
    EXPECT_EQ(received.takeFirst().at(0).toString(), link);
    EXPECT_FALSE(waitUntil([&] { return received.count() > 0; }, std::chrono::milliseconds(150)));

    // Once the second window holds the store itself, the link it already gave away is not used again.
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return second->isHeld(); }));
    QSignalSpy own(second.get(), &MatrixSessionLease::linkReceived);
    second->handOver(link);
    EXPECT_EQ(own.count(), 0);
    second->handOver(u"zidirera://login/sso-callback?loginToken=new&state=s2"_s);
    EXPECT_EQ(own.count(), 1);
}

TEST_F(MatrixSessionLeaseTest, HolderDropsWhatIsNotASignInLinkAndOverlongLines)
{
    auto first = window();
    QSignalSpy received(first.get(), &MatrixSessionLease::linkReceived);
    for (const QByteArray& line : {QByteArray("file:///etc/passwd\n"),
                                   QByteArray("zidirera://login/") + QByteArray(MatrixSessionLease::kMaxLinkBytes, 'a')}) {
        QLocalSocket socket;
        socket.connectToServer(first->serverName());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(line);
        ASSERT_TRUE(socket.waitForBytesWritten(2000));
        waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, std::chrono::milliseconds(300));
    }
    EXPECT_EQ(received.count(), 0);
}

TEST_F(MatrixSessionLeaseTest, ReadyFailsWhenTheLockCannotBeMade)
{
    QFile blocker(folder_.filePath(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    MatrixSessionLease lease(folder_.filePath(u"blocked/data"_s));
    lease.start();
    EXPECT_FALSE(lease.isHeld());
    EXPECT_FALSE(lease.attempt().waiting->value());
    auto runs = std::make_shared<int>(0);
    bool shown = false;
    EXPECT_THROW(test::runTask(runMatrixSessionGate([runs] { return countRun(runs); }, lease.attempt(),
                                                    [&shown] { shown = true; })),
                 std::runtime_error);
    EXPECT_EQ(*runs, 0);
    EXPECT_FALSE(shown);
}

// A waiting flag that turns on twice before the lease is granted puts the waiting screen up once.
TEST(MatrixSessionGate, ShowsTheWaitingScreenOnceHoweverOftenTheFlagTurns)
{
    auto waiting = std::make_shared<platform::state::StateHolder<bool>>(false);
    auto grantedAfter = [](QTimer* timer) -> QCoro::Task<void> {
        auto fired = qCoro(timer, &QTimer::timeout);
        co_await fired;
    };
    QTimer grant;
    grant.setSingleShot(true);
    MatrixSessionLeaseAttempt attempt{platform::async::SharedTask<void>(grantedAfter(&grant)), waiting};

    auto runs = std::make_shared<int>(0);
    int shown = 0;
    bool done = false;
    auto gate = [](MatrixSessionLeaseAttempt attempt, std::shared_ptr<int> runs, int* shown, bool* done)
        -> QCoro::Task<void> {
        auto work = runMatrixSessionGate([runs] { return countRun(runs); }, attempt, [shown] { ++*shown; });
        co_await work;
        *done = true;
    };
    auto running = gate(attempt, runs, &shown, &done);
    EXPECT_EQ(shown, 0);
    waiting->set(true);
    waiting->set(false);
    waiting->set(true);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(*runs, 0);
    grant.start(0);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(*runs, 1);
    // After the grant the flag is no longer watched.
    waiting->set(false);
    waiting->set(true);
    EXPECT_EQ(shown, 1);
}

TEST(MatrixSessionLeaseProcess, AcquiringTwiceGivesTheSameAttempt)
{
    const MatrixSessionLeaseAttempt first = acquireMatrixSessionLease();
    const MatrixSessionLeaseAttempt second = acquireMatrixSessionLease();
    EXPECT_EQ(first.waiting.get(), second.waiting.get());
    ASSERT_NE(platformMatrixSessionLease(), nullptr);
    EXPECT_TRUE(platformMatrixSessionLease()->isHeld());
    EXPECT_TRUE(waitUntil([&] { return second.ready.isFinished(); }));
}

TEST(MatrixSessionWaitingAppView, ShowsItsTextsInTheDefaultThemeOfEitherBrightness)
{
    QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
    int backgroundLightness[2] = {};
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        MatrixSessionWaitingApp waiting(brightness);
        waiting.resize(900, 600);
        waiting.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(waiting.titleLabel()->text(), u"i-Zentrivo đang mở ở một cửa sổ khác"_s);
        EXPECT_EQ(waiting.bodyLabel()->text(),
                  u"Đóng cửa sổ kia để tiếp tục tại đây. Phiên và khoá mã hoá được giữ nguyên."_s);
        EXPECT_TRUE(waiting.spinner()->isVisible());
        // Centred: the title's middle is the window's middle.
        const QRect title = waiting.titleLabel()->geometry();
        EXPECT_NEAR(title.center().x(), waiting.width() / 2, 2);
        const QImage shot = waiting.grab().toImage();
        backgroundLightness[brightness == Brightness::dark] = QColor(shot.pixel(5, 5)).lightness();
        const QString name = brightness == Brightness::dark ? u"dark"_s : u"light"_s;
        EXPECT_TRUE(shot.save(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u"/waiting-"_s + name + u".png"_s));
    }
    EXPECT_GT(backgroundLightness[0], 128);
    EXPECT_LT(backgroundLightness[1], 128);
}

struct LinkCase {
    const char* link;
    const char* location; // "" when the text is not a sign-in link
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << '"' << c.link << '"';
}

class LoginLinkLocation : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LoginLinkLocation, MapsSignInLinksToRouterLocations)
{
    const auto location = MatrixSessionLease::loginLinkLocation(QString::fromUtf8(GetParam().link));
    EXPECT_EQ(location.value_or(QString()), QString::fromUtf8(GetParam().location));
    EXPECT_EQ(MatrixSessionLease::isLoginLink(QString::fromUtf8(GetParam().link)), *GetParam().location != '\0');
}

INSTANTIATE_TEST_SUITE_P(Table, LoginLinkLocation, ::testing::Values(
    LinkCase{"zidirera://login/sso-callback?loginToken=a%2Bb&state=s", "/login/sso-callback?loginToken=a%2Bb&state=s"},
    LinkCase{"zidirera://login", "/login"},
    LinkCase{"ZIDIRERA://login/sso-callback", "/login/sso-callback"},
    LinkCase{"zidirera://login?loginToken=t", "/login?loginToken=t"},
    // The in-app sign-on's redirect carries its one-time state: the callback route checks it.
    LinkCase{"zidirera://login?state=s&loginToken=t", "/login/sso-callback?state=s&loginToken=t"},
    LinkCase{"zidirera://login/?loginToken=t&state=s", "/login/sso-callback?loginToken=t&state=s"},
    LinkCase{"zidirera://login?loginToken=t&state=", "/login?loginToken=t&state="},
    LinkCase{"zidirera://login/other?state=s", "/login/other?state=s"},
    LinkCase{"zidirera://loginx/sso-callback", ""},
    LinkCase{"zidirera://user@login/sso-callback", ""},
    LinkCase{"zidirera://login:99/sso-callback", ""},
    LinkCase{"https://login/sso-callback", ""},
    LinkCase{"--platform", ""},
    LinkCase{"", ""}));

} // namespace
} // namespace zv
