// The pending room shell in a narrow window over a real account on the local homeserver, its timers on a clock
// the test moves: a room the account learns of after 3 s or 20 s opens in place of the shell; one that never
// comes ends in the retry page at 90 s; closing the shell or switching the account opens nothing.
#include "app/pending_room_screen.h"
#include "app/room_service_setup.h"
#include "app/root_view.h"
#include "app/router_view.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/notifications/room_open_mode.h"
#include "core/theme/theme_providers.h"
#include "features/pending_room/pending_room_shell.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/router/router.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/app/shell_over_service_fixture.h"
#include "tests/support/build_paths.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class PendingRoomShellOverAccount : public test::ShellOverServiceFixture
{
protected:
    void SetUp() override
    {
        test::ShellOverServiceFixture::SetUp();
        alice_ = test::runTask(test::registerUser(u"pending-alice"_s), 60s);
        bob_ = test::runTask(test::registerUser(u"pending-bob"_s), 60s);
    }

    void TearDown() override
    {
        unmount();
        rooms_.reset();
        access_.reset();
        test::ShellOverServiceFixture::TearDown();
    }

    // The Matrix service with its room service, signed in as each user in turn (the last one active).
    MatrixService& signIn(std::initializer_list<const test::TestUser*> users, bool withRoomService = true)
    {
        MatrixService& service = startService();
        test::runTask(service.initialize(), 60s);
        access_ = std::make_unique<MatrixServiceSessionAccess>(service);
        providers_.overrideWith(matrixServiceProvider,
                                [session = access_.get()](platform::state::Ref&) -> MatrixSessionAccess* { return session; });
        if (withRoomService)
            rooms_ = std::make_unique<RoomServiceSetup>(service, *access_);
        for (const test::TestUser* user : users)
            test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), user->password, user->userId), 60s);
        return service;
    }

    // A public room of Bob's that Alice has not joined.
    QString bobsPublicRoom()
    {
        matrix::Api bob(std::make_shared<platform::http::HttpClient>(), test::homeserverUrl(), bob_.accessToken);
        const auto answer = test::runTask(bob.request("POST", matrix::Api::clientPath({u"createRoom"_s}), {},
                                                      nlohmann::json{{"name", "Phòng chờ"}, {"preset", "public_chat"}}));
        return platform::json::readString(answer, "room_id");
    }

    // The narrow shell on the room list with the room opened in the pending mode above it.
    PendingRoomShell* open(MatrixService& service, const QString& roomId)
    {
        registerPendingRoomScreen(screens_, clock_);
        screens_.registerScreen(u"ChatDetailScreen"_s, [](const ScreenContext& context) -> QWidget* {
            auto* page = new QLabel(context.arguments.value(u"roomId"_s).toString());
            page->setObjectName(u"ChatDetailScreen"_s);
            return page;
        });
        setOnboardingSeen();
        mount(service, u"/chat"_s, QSize(420, 820));
        router_->router().push(u"/chats/"_s + roomId, QVariant::fromValue(RoomOpenMode::pending));
        QCoreApplication::processEvents();
        return shown();
    }

    PendingRoomShell* shown() const { return qobject_cast<PendingRoomShell*>(root_->routerView()->currentPage()); }

    // Moves the clock in poll steps, letting the event loop turn between them.
    void advance(std::chrono::milliseconds by)
    {
        for (auto left = by; left > 0ms; left -= PendingRoomShell::kPollInterval) {
            clock_->advance(std::min(left, std::chrono::milliseconds(PendingRoomShell::kPollInterval)));
            QCoreApplication::processEvents();
        }
    }

    // Alice joins the room; waits (in real time) until her client holds it.
    void aliceJoins(MatrixService& service, const QString& roomId)
    {
        test::runTask(service.client().joinRoom(roomId), 60s);
        ASSERT_TRUE(test::waitUntil([&] { return service.client().room(roomId) != nullptr; }, 60s));
    }

    // Moves the clock until the shell has given way to the room, within `limit` of clock time.
    bool opensTheRoom(const QString& roomId, std::chrono::milliseconds limit = 10s)
    {
        const QString location = u"/chats/"_s + roomId;
        auto spent = 0ms;
        return test::waitUntil([&] {
            if (router_->router().location() == location && !shown())
                return true;
            if (spent < limit) {
                advance(PendingRoomShell::kPollInterval);
                spent += PendingRoomShell::kPollInterval;
            }
            return false;
        }, 60s);
    }

    // Saves what the shell shows in both themes (ZV_SCREENSHOT_DIR overrides the build's folder).
    void screenshot(PendingRoomShell* shell, const QString& phase)
    {
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        for (const auto& [mode, name] : {std::pair{ThemeMode::light, u"light"_s}, std::pair{ThemeMode::dark, u"dark"_s}}) {
            providers_.read(themeModeProvider).setThemeMode(mode);
            QCoreApplication::processEvents();
            const QImage image = shell->grab().toImage();
            EXPECT_TRUE(image.save(dir + u"/pending-room-%1-%2.png"_s.arg(phase, name)));
        }
    }

    test::TestUser alice_;
    test::TestUser bob_;
    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<RoomServiceSetup> rooms_;
};

TEST_F(PendingRoomShellOverAccount, ARoomLearnedAfterThreeSecondsOpensBeforeAnyTimerFires)
{
    MatrixService& service = signIn({&alice_});
    const QString roomId = bobsPublicRoom();
    PendingRoomShell* shell = open(service, roomId);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->appBar()->title(), u"Cuộc trò chuyện"_s);
    EXPECT_TRUE(shell->appBar()->canGoBack());
    screenshot(shell, u"waiting"_s);

    advance(3s);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::waiting);
    EXPECT_EQ(shell->phaseLabel()->text(), u"Đang chuẩn bị cuộc trò chuyện…"_s);
    EXPECT_FALSE(shell->retryButton()->isVisible());
    aliceJoins(service, roomId);

    ASSERT_TRUE(opensTheRoom(roomId));
    // The shell's page was replaced: going back leads to the list, and no timer of the shell is left.
    EXPECT_EQ(router_->router().pages().size(), 2);
    EXPECT_FALSE(router_->router().state().extra.isValid());
    EXPECT_EQ(root_->routerView()->currentPage()->objectName(), u"ChatDetailScreen"_s);
    EXPECT_EQ(clock_->pendingTimers(), 0);
    // The room service holds the room's timeline the chat screen opens on.
    EXPECT_TRUE(rooms_->service().roomTimelines()->hasOpenTimeline(roomId));
    router_->router().pop();
    EXPECT_EQ(location(), u"/chat"_s);
}

TEST_F(PendingRoomShellOverAccount, ARoomThatTakesTwentySecondsSaysTheFirstSyncIsSlowThenOpens)
{
    MatrixService& service = signIn({&alice_});
    const QString roomId = bobsPublicRoom();
    PendingRoomShell* shell = open(service, roomId);
    ASSERT_TRUE(shell);

    advance(PendingRoomShell::kSlowAfter - 200ms);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::waiting);
    advance(200ms);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::slow);
    EXPECT_EQ(shell->phaseLabel()->text(), u"Đang đồng bộ lần đầu, có thể mất một lúc…"_s);
    screenshot(shell, u"slow"_s);

    advance(5s);
    aliceJoins(service, roomId);
    ASSERT_TRUE(opensTheRoom(roomId));
    EXPECT_EQ(clock_->pendingTimers(), 0);
}

TEST_F(PendingRoomShellOverAccount, ARoomThatNeverComesOffersARetryThatStartsTheTimersAgain)
{
    MatrixService& service = signIn({&alice_});
    const QString roomId = u"!nowhere:localhost"_s;
    PendingRoomShell* shell = open(service, roomId);
    ASSERT_TRUE(shell);

    advance(PendingRoomShell::kFailedAfter - 200ms);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::slow);
    advance(200ms);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::failed);
    EXPECT_EQ(shell->phaseLabel()->text(), u"Chưa tải xong cuộc trò chuyện."_s);
    EXPECT_TRUE(shell->retryButton()->isVisible());
    screenshot(shell, u"failed"_s);

    QTest::mouseClick(shell->retryButton(), Qt::LeftButton);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::waiting);
    EXPECT_FALSE(shell->retryButton()->isVisible());
    advance(PendingRoomShell::kSlowAfter);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::slow);
    advance(PendingRoomShell::kFailedAfter - PendingRoomShell::kSlowAfter);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::failed);
    EXPECT_EQ(location(), u"/chats/"_s + roomId);
}

TEST_F(PendingRoomShellOverAccount, WhenNoTimelineCanBeHadItFailsAtOnce)
{
    // Before the room service exists nobody can give the room a timeline.
    MatrixService& service = signIn({&alice_}, false);
    const QString roomId = bobsPublicRoom();
    aliceJoins(service, roomId);
    PendingRoomShell* shell = open(service, roomId);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(test::waitUntil([&] { return shell->phase() == PendingOpenPhase::failed; }, 10s));
    EXPECT_TRUE(shell->retryButton()->isVisible());
    EXPECT_EQ(shell->phaseLabel()->text(), u"Chưa tải xong cuộc trò chuyện."_s);
    EXPECT_EQ(location(), u"/chats/"_s + roomId);
}

TEST_F(PendingRoomShellOverAccount, AClosedShellOpensNothingLater)
{
    MatrixService& service = signIn({&alice_});
    const QString roomId = bobsPublicRoom();
    PendingRoomShell* shell = open(service, roomId);
    ASSERT_TRUE(shell);
    advance(1s);
    QTest::mouseClick(shell->appBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !shown(); }, 5s));
    EXPECT_EQ(location(), u"/chat"_s);

    aliceJoins(service, roomId);
    advance(PendingRoomShell::kFailedAfter);
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(location(), u"/chat"_s);
    EXPECT_EQ(router_->router().pages().size(), 1);
    EXPECT_EQ(clock_->pendingTimers(), 0); // the timers went with the shell, the wait ended at its next test
}

TEST_F(PendingRoomShellOverAccount, AfterAnAccountSwitchTheOtherAccountsRoomIsNeverOpened)
{
    // Bob's room, opened by Alice; then the account switches to Bob, whose client holds that very room.
    MatrixService& service = signIn({&bob_, &alice_});
    ASSERT_EQ(service.client().userId(), alice_.userId);
    const QString roomId = bobsPublicRoom();
    PendingRoomShell* shell = open(service, roomId);
    ASSERT_TRUE(shell);
    advance(2s);

    test::runTask(service.switchAccount(bob_.userId), 60s);
    ASSERT_EQ(service.client().userId(), bob_.userId);
    ASSERT_TRUE(test::waitUntil([&] { return service.client().room(roomId) != nullptr; }, 60s));
    advance(10s);
    test::waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(shown(), shell);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::waiting);

    advance(PendingRoomShell::kFailedAfter - 12s);
    EXPECT_EQ(shell->phase(), PendingOpenPhase::failed);
    EXPECT_EQ(shown(), shell);
}

} // namespace
} // namespace zv
