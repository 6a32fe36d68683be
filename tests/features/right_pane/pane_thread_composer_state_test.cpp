#include "features/right_pane/pane_thread_composer_state.h"

#include "core/matrix/rooms/message_send_exception.h"
#include "tests/features/thread_view/thread_view_test_support.h"
#include "tests/support/case_names.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

const QString kRoom = u"!room:x"_s;
const QString kRoot = u"$root"_s;

class PaneThreadComposerFixture
{
protected:
    PaneThreadComposerFixture()
    {
        state_.setActiveThread(kRoom, kRoot);
        state_.setDraft(draft_, kRoom, kRoot);
        QObject::connect(&state_, &PaneThreadComposerState::snackRequested,
            [this](const QString& text) { snacks_.push_back(text); });
    }

    // Starts a send of what is typed; it runs until its first wait.
    std::shared_ptr<bool> send(const QString& typed)
    {
        state_.controller().setText(typed);
        auto done = std::make_shared<bool>(false);
        [](PaneThreadComposerState& state, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            co_await state.send(kRoot);
            *finished = true;
        }(state_, done);
        QCoreApplication::processEvents();
        return done;
    }

    std::shared_ptr<FakeThreadSendAccess> access_ = std::make_shared<FakeThreadSendAccess>();
    std::shared_ptr<FakeThreadReplyDraft> draft_ = std::make_shared<FakeThreadReplyDraft>();
    ManualRoomServiceClock clock_;
    bool sessionCurrent_ = true;
    PaneThreadComposerState state_{{
                                       .sends = access_,
                                       .clock = &clock_,
                                       .captureIntent = [this](const QString&) -> PaneThreadComposerState::SendIntent {
                                           return [this] { return sessionCurrent_; };
                                       },
                                   },
        kRoom};
    std::vector<QString> snacks_;
};

// How a send ends, and what the user and the stored draft are left with.
struct OutcomeCase
{
    const char* what;
    // The room service's failure code; none: it succeeds.
    std::optional<const char*> failureCode;
    bool echoBeforeFailure;
    // The draft's pending save outlasts the 30 s preparation limit.
    bool draftSaveHangs;
    const char* snack; // "" for none
    // The outcome the draft was finished with; none: not finished (the draft stays as it is).
    std::optional<bool> draftOutcome;
    bool composerCleared;
    bool serviceCalled;
};

class PaneThreadSendOutcomes : public PaneThreadComposerFixture, public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PaneThreadSendOutcomes, SnackDraftAndComposerFollowHowTheSendEnded)
{
    const OutcomeCase& row = GetParam();
    access_->echoAfterGate = !row.failureCode;
    access_->echoBeforeGate = row.echoBeforeFailure;
    if (row.failureCode)
        access_->replyFailure = MessageSendException(u"server words"_s, QString::fromUtf8(*row.failureCode));
    if (row.draftSaveHangs)
        draft_->holdWrites = std::make_shared<Gate>();

    const auto done = send(u"  xin chào  "_s);
    EXPECT_TRUE(state_.isSending() || *done);
    if (row.draftSaveHangs) {
        clock_.advance(29'999ms);
        EXPECT_FALSE(*done);
        clock_.advance(1ms);
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(*done);

    EXPECT_FALSE(state_.isSending());
    EXPECT_EQ(access_->replies.size(), row.serviceCalled ? 1u : 0u);
    if (row.serviceCalled)
        EXPECT_EQ(access_->replies[0].text, u"xin chào"_s);
    if (*row.snack)
        EXPECT_EQ(snacks_, std::vector<QString>{QString::fromUtf8(row.snack)});
    else
        EXPECT_TRUE(snacks_.empty());
    if (row.draftOutcome) {
        ASSERT_EQ(draft_->finished.size(), 1u);
        EXPECT_EQ(draft_->finished[0].second, *row.draftOutcome);
        EXPECT_EQ(draft_->finished[0].first->text, u"  xin chào  "_s);
    } else {
        EXPECT_TRUE(draft_->finished.empty());
    }
    EXPECT_EQ(state_.controller().text(), row.composerCleared ? QString() : u"  xin chào  "_s);
}

INSTANTIATE_TEST_SUITE_P(Table, PaneThreadSendOutcomes, ::testing::Values(
    OutcomeCase{"sent", std::nullopt, false, false, "", true, true, true},
    OutcomeCase{"timed out", "SEND_TIMEOUT", false, false,
        "Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại.", std::nullopt, false, true},
    OutcomeCase{"pending after the echo", "SEND_PENDING", true, false,
        "Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại.", std::nullopt, true, true},
    OutcomeCase{"draft save over thirty seconds", std::nullopt, false, true,
        "Bản nháp đang được lưu; chưa bắt đầu gửi. Vui lòng chờ rồi thử lại.", std::nullopt, false, false},
    OutcomeCase{"failure after the echo", "M_FORBIDDEN", true, false,
        "Tin nhắn chưa gửi được — bấm Gửi lại trên tin", true, true, true},
    OutcomeCase{"failure before the echo", "ROOM_NOT_FOUND", false, false,
        "Không thể gửi phản hồi. Nội dung được giữ lại.", false, false, true}),
    CaseName{});

class PaneThreadComposer : public PaneThreadComposerFixture, public ::testing::Test {};

TEST_F(PaneThreadComposer, BlankTextWithoutImageSendsNothingAndSaysNothing)
{
    const auto done = send(u"   "_s);
    EXPECT_TRUE(*done);
    EXPECT_TRUE(access_->replies.empty());
    EXPECT_TRUE(snacks_.empty());
    EXPECT_FALSE(state_.isSending());
}

TEST_F(PaneThreadComposer, ASendOfAnotherThreadOrAStaleSessionIsRefusedWithItsReason)
{
    state_.setActiveThread(kRoom, u"$other"_s);
    send(u"a"_s);
    state_.setActiveThread(kRoom, kRoot);
    sessionCurrent_ = false;
    send(u"b"_s);
    EXPECT_TRUE(access_->replies.empty());
    EXPECT_EQ(snacks_, (std::vector<QString>{u"Luồng không thuộc phòng hiện tại. Vui lòng mở lại luồng."_s,
                           u"Phiên đăng nhập đã đổi, tệp chưa được gửi. Hãy chọn lại tệp."_s}));
}

TEST_F(PaneThreadComposer, TypingDuringTheSendKeepsTheNewTextAndTheQuote)
{
    access_->holdReply = std::make_shared<Gate>();
    access_->echoAfterGate = true;
    TimelineMessage quoted;
    quoted.eventId = u"$q"_s;
    quoted.status = MessageStatus::synced;
    state_.setReplyTarget(quoted);
    const auto done = send(u"một"_s);
    state_.controller().setText(u"một hai"_s);
    access_->holdReply->open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(*done);
    EXPECT_EQ(state_.controller().text(), u"một hai"_s);
    ASSERT_TRUE(state_.replyTarget());
    ASSERT_EQ(access_->replies.size(), 1u);
    EXPECT_EQ(access_->replies[0].replyTo, u"$q"_s);
}

TEST_F(PaneThreadComposer, ASendThatOutlivesAThreadSwitchLeavesTheNewThreadAlone)
{
    access_->holdReply = std::make_shared<Gate>();
    access_->replyFailure = MessageSendException(u"x"_s, u"M_UNKNOWN"_s);
    const auto done = send(u"cũ"_s);
    ASSERT_TRUE(state_.isSending());
    state_.reset();
    state_.setActiveThread(kRoom, u"$new"_s);
    state_.controller().setText(u"mới"_s);
    EXPECT_FALSE(state_.isSending());
    access_->holdReply->open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(*done);
    EXPECT_EQ(state_.controller().text(), u"mới"_s);
    EXPECT_FALSE(state_.isSending());
    EXPECT_TRUE(snacks_.empty());
}

TEST_F(PaneThreadComposer, AnImageGoesWithTheTextAsCaptionAndWithoutADraft)
{
    state_.acceptPickedImage("png-bytes", QString(), [] { return true; }, state_.generation());
    ASSERT_TRUE(state_.pendingImage());
    EXPECT_EQ(state_.pendingImage()->name, u"thread_image_%1.jpg"_s.arg(clock_.now().toMSecsSinceEpoch()));
    const auto done = send(QString());
    ASSERT_TRUE(*done);
    ASSERT_EQ(access_->attachments.size(), 1u);
    EXPECT_FALSE(access_->attachments[0].caption);
    EXPECT_EQ(access_->attachments[0].threadRootId, kRoot);
    EXPECT_TRUE(draft_->snapshots.empty());
    EXPECT_FALSE(state_.pendingImage());
}

TEST_F(PaneThreadComposer, EscapeClearsTheImageThenTheQuoteThenNothing)
{
    TimelineMessage quoted;
    quoted.eventId = u"$q"_s;
    quoted.status = MessageStatus::synced;
    state_.setReplyTarget(quoted);
    state_.acceptPickedImage("bytes", u"a.png"_s, [] { return true; }, state_.generation());
    EXPECT_TRUE(state_.handleEscape());
    EXPECT_FALSE(state_.pendingImage());
    EXPECT_TRUE(state_.replyTarget());
    EXPECT_TRUE(state_.handleEscape());
    EXPECT_FALSE(state_.replyTarget());
    EXPECT_FALSE(state_.handleEscape());
}

} // namespace
} // namespace zv::test
