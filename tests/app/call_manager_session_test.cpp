#include "app/call_manager_session.h"
#include "core/l10n/l10n_catalogues.h"
#include "core/voip/call_manager.h"
#include "shared/video/video_renderer_view.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// The call screens over the real call manager of a session without a signed-in account.
TEST(CallManagerSession, FollowsTheManagerOfTheSession)
{
    test::WorkspaceEnvironment env;
    CallManagerSession session(*env.container, nullptr);
    EXPECT_EQ(session.state(), VanuCallState::idle);
    std::vector<VanuCallState> states;
    QObject::connect(&session, &CallSession::stateChanged, [&](VanuCallState state) { states.push_back(state); });

    // Signed out, the manager ends a call at once and the start completes without a failure.
    bool done = false;
    bool failed = false;
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await session.startCall(u"!a:b"_s, u"@peer:b"_s, false);
        } catch (...) {
            failed = true;
        }
        done = true;
    };
    start();
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 10s));
    EXPECT_FALSE(failed);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), VanuCallState::ended);
    EXPECT_EQ(session.roomId(), u"!a:b"_s);
    EXPECT_EQ(session.state(), VanuCallState::ended);

    const L10nEn en;
    EXPECT_EQ(session.stateLabel(VanuCallState::ringing, &en), u"Ringing..."_s);
    EXPECT_EQ(session.stateLabel(VanuCallState::calling, nullptr), u"Đang gọi..."_s);
    const CallFailure busy = session.describeFailure(std::make_exception_ptr(std::runtime_error("Already in a call")));
    EXPECT_FALSE(busy.message.isEmpty());
    EXPECT_FALSE(busy.cameraPermission);

    QWidget host;
    auto* local = qobject_cast<VideoRendererView*>(
        session.createVideoView(CallVideoSide::local, CallVideoFit::cover, true, &host));
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->isMirrored());
    EXPECT_EQ(local->objectFit(), VideoRendererView::ObjectFit::cover);
    auto* remote = qobject_cast<VideoRendererView*>(
        session.createVideoView(CallVideoSide::remote, CallVideoFit::contain, false, &host));
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->showsPicture());
    EXPECT_NE(remote->placeholder(), nullptr);
}

} // namespace
} // namespace zv
