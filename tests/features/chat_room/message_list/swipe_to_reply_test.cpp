// Swipe to reply: the drag's offset and threshold, which rows may be swiped, and the drag on the painted list
// with the mouse (released past the threshold it replies, short of it or back under it it does not, a tap still
// reaches the bubble, the row springs back).
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/chat_room/message_list/swipe_to_reply.h"

#include "tests/features/chat_room/message_list/message_list_fakes.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

struct DragCase
{
    const char* name;
    // Pointer moves in pixels, one update each.
    std::vector<qreal> moves;
    qreal offsetAtRelease;
    bool thresholdAtRelease;
    bool replies;
};

class SwipeDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(SwipeDrag, RepliesWhenReleasedAtTheThreshold)
{
    const DragCase& c = GetParam();
    SwipeToReply swipe;
    for (qreal dx : c.moves)
        swipe.update(dx);
    EXPECT_NEAR(swipe.offset(), c.offsetAtRelease, 1e-9);
    EXPECT_EQ(swipe.thresholdReached(), c.thresholdAtRelease);
    EXPECT_EQ(swipe.end(), c.replies);
    EXPECT_EQ(swipe.offset(), 0);
    EXPECT_FALSE(swipe.thresholdReached());
}

INSTANTIATE_TEST_SUITE_P(Table, SwipeDrag, ::testing::Values(
    // 0.72 of the pointer's travel: 58.2 px of travel tops out at 41.904, short of 42.
    DragCase{"just_short", {30, 28.2}, 41.904, false, false},
    DragCase{"exactly_threshold", {58.333333333333336}, 42, true, true},
    DragCase{"leftwards", {-70}, -50.4, true, true},
    // Clamped at 58 either way, and coming back from the clamp starts from 58.
    DragCase{"clamped_right", {200}, 58, true, true},
    DragCase{"clamped_then_back", {200, -30}, 36.4, false, false},
    // Past the threshold, then back to 30 px before release: no reply.
    DragCase{"past_then_back", {60, -18}, 30.24, false, false},
    DragCase{"tiny", {3}, 2.16, false, false}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(SwipeToReply, TheThresholdFlagFollowsTheOffsetBothWays)
{
    SwipeToReply swipe;
    EXPECT_FALSE(swipe.update(50));  // 36
    EXPECT_TRUE(swipe.update(10));   // 43.2: crossed, one haptic tap
    EXPECT_FALSE(swipe.update(5));   // 46.8: still past
    EXPECT_TRUE(swipe.update(-10));  // 39.6: back under
    EXPECT_FALSE(swipe.thresholdReached());
    swipe.update(100);
    swipe.cancel();
    EXPECT_EQ(swipe.offset(), 0);
    EXPECT_FALSE(swipe.thresholdReached());
}

struct EnabledCase
{
    const char* name;
    std::function<void(TimelineMessage&)> change;
    bool enabled;
};

class SwipeEnabled : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(SwipeEnabled, OnlyMessagesTheServerHoldsAndThatCanBeRead)
{
    TimelineMessage message;
    message.id = message.eventId = u"$abc"_s;
    message.senderId = u"@lan:hs"_s;
    message.body = u"chào"_s;
    GetParam().change(message);
    EXPECT_EQ(SwipeToReply::isEnabledFor(message), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Table, SwipeEnabled, ::testing::Values(
    EnabledCase{"synced_text", [](TimelineMessage&) {}, true},
    EnabledCase{"sent", [](TimelineMessage& m) { m.status = MessageStatus::sent; }, true},
    EnabledCase{"sending", [](TimelineMessage& m) { m.status = MessageStatus::sending; }, false},
    EnabledCase{"failed", [](TimelineMessage& m) { m.status = MessageStatus::error; }, false},
    EnabledCase{"local_echo_id", [](TimelineMessage& m) { m.eventId = u"~local.1"_s; }, false},
    EnabledCase{"pending_upload", [](TimelineMessage& m) { m.eventId = u"vanu.pending.1"_s; }, false},
    EnabledCase{"redacted", [](TimelineMessage& m) { m.isRedacted = true; }, false},
    EnabledCase{"undecryptable", [](TimelineMessage& m) { m.type = MessageType::encrypted; }, false},
    EnabledCase{"system_notice", [](TimelineMessage& m) { m.isSystemNotice = true; }, false}),
    [](const ::testing::TestParamInfo<EnabledCase>& info) { return std::string(info.param.name); });

const QString kSwipeRoom = u"!room:hs"_s;

class SwipeOnTheList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TimelineMessage sent;
        sent.id = sent.eventId = u"$sent"_s;
        sent.senderId = u"@lan:hs"_s;
        sent.senderName = u"Lan"_s;
        sent.body = u"Họp lúc 9 giờ nhé"_s;
        sent.timestamp = QDateTime::currentDateTime().addSecs(-600);
        TimelineMessage sending = sent;
        sending.id = sending.eventId = u"~local.7"_s;
        sending.senderId = u"@me:hs"_s;
        sending.isMe = true;
        sending.body = u"Đang gửi"_s;
        sending.status = MessageStatus::sending;
        sending.timestamp = QDateTime::currentDateTime();
        TimelineState state;
        state.messages = {sending, sent};
        state.isLoading = false;
        access.initial.insert(kSwipeRoom, state);
        list = std::make_unique<ChatMessageList>(access, kSwipeRoom, false);
        list->resize(480, 640);
        list->show();
        view().viewport()->repaint();
        QCoreApplication::processEvents();
    }

    ChatMessageView& view() { return *static_cast<ChatMessageView*>(list->view()); }
    ChatMessageModel& model() { return *static_cast<ChatMessageModel*>(list->view()->model()); }
    // A point on the bubble of the row, left of its middle.
    QPoint onRow(const QString& key)
    {
        const QRect row = view().rowRect(model().rowOf(key));
        return QPoint(row.left() + 60, row.bottom() - 20);
    }
    // Presses, moves sideways by each step and releases, as a mouse would.
    void drag(const QString& key, const std::vector<int>& steps, bool release = true)
    {
        QWidget* viewport = view().viewport();
        QPoint at = onRow(key);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        for (int step : steps) {
            at += QPoint(step, 0);
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        if (release)
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }

    test::WorkspaceEnvironment environment;
    test::FakeMessageListAccess access;
    std::unique_ptr<ChatMessageList> list;
};

TEST_F(SwipeOnTheList, ReleasedPastFortyTwoPixelsRepliesAndTheRowSpringsBack)
{
    QSignalSpy replies(list.get(), &ChatMessageList::replySwiped);
    // 20 + 20 + 20 = 60 px of travel: 43.2 px of offset.
    drag(u"$sent"_s, {20, 20, 20}, false);
    EXPECT_NEAR(view().swipeOffset(u"$sent"_s), 43.2, 1e-9);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, onRow(u"$sent"_s) + QPoint(60, 0));
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.at(0).at(0).toString(), u"$sent"_s);
    // Back at rest 180 ms later.
    EXPECT_GT(view().swipeOffset(u"$sent"_s), 0);
    EXPECT_TRUE(test::waitUntil([&] { return view().swipeOffset(u"$sent"_s) == 0; }, 1s));

    // Leftwards counts too.
    drag(u"$sent"_s, {-30, -30});
    EXPECT_EQ(replies.count(), 2);
}

TEST_F(SwipeOnTheList, ShortOrReturnedSwipesAndUnsentRowsDoNotReply)
{
    QSignalSpy replies(list.get(), &ChatMessageList::replySwiped);
    QSignalSpy taps(&view(), &ChatMessageView::bubbleTapped);
    // 58 px of travel: 41.76 px.
    drag(u"$sent"_s, {29, 29});
    // Past the threshold, then back to about 30 px.
    drag(u"$sent"_s, {30, 30, -18});
    // A message still being sent cannot be swiped: it never moves.
    drag(u"~local.7"_s, {40, 40}, false);
    EXPECT_EQ(view().swipeOffset(u"~local.7"_s), 0);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, onRow(u"~local.7"_s) + QPoint(80, 0));
    EXPECT_EQ(replies.count(), 0);
    // None of the drags was a tap; a real tap still reaches the bubble.
    EXPECT_EQ(taps.count(), 0);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, onRow(u"$sent"_s));
    EXPECT_EQ(taps.count(), 1);
    EXPECT_EQ(replies.count(), 0);
}

} // namespace
} // namespace zv
