// A thread's reply sending over a scripted room service, a draft whose writes the test holds back, the real
// pending-attachments controller over a scripted upload queue, and a clock the test moves.
#include "features/thread_view/thread_reply_sender.h"

#include "features/chat_room/composer_text/composer_text_controller.h"
#include "tests/features/media_send/media_send_test_support.h"
#include "tests/features/thread_view/thread_view_test_support.h"
#include "tests/support/case_names.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::FakeThreadReplyDraft;
using test::FakeThreadSendAccess;
using test::Gate;

const QString kRoom = u"!room:x"_s;
const QString kRoot = u"$root"_s;

TimelineMessage reply(const QString& eventId, MessageStatus status = MessageStatus::synced)
{
    TimelineMessage message;
    message.id = eventId;
    message.eventId = eventId;
    message.senderId = u"@b:x"_s;
    message.senderName = u"Bình"_s;
    message.body = u"trả lời"_s;
    message.threadRootId = kRoot;
    message.status = status;
    return message;
}

// Drives a started coroutine: its outcome once it has ended.
struct Running
{
    bool done = false;
    std::optional<MessageSendException> failure;
    bool otherFailure = false;
};

class ThreadReplySending : public ::testing::Test
{
protected:
    ThreadReplySending()
    {
        pending_.setMicrosecondClock([] { return qint64(1'765'000'000'000'000); });
        pending_.attach();
    }

    std::shared_ptr<Running> start(QString text, std::optional<ThreadMediaAttachment> attachment = std::nullopt)
    {
        return startOn(sender_, std::move(text), std::move(attachment));
    }

    std::shared_ptr<Running> startOn(ThreadReplySender& sender, QString text,
        std::optional<ThreadMediaAttachment> attachment = std::nullopt)
    {
        auto running = std::make_shared<Running>();
        [](ThreadReplySender& sender, QString text, std::optional<ThreadMediaAttachment> attachment,
            std::shared_ptr<Running> running) -> QCoro::Task<void> {
            try {
                co_await sender.handleComposerSend(std::move(text), std::move(attachment));
            } catch (const MessageSendException& failure) {
                running->failure = failure;
            } catch (...) {
                running->otherFailure = true;
            }
            running->done = true;
        }(sender, std::move(text), std::move(attachment), running);
        QCoreApplication::processEvents();
        return running;
    }

    std::shared_ptr<Running> send(QString typed, std::optional<ThreadMediaAttachment> attachment = std::nullopt)
    {
        controller_.setText(typed);
        return start(typed.trimmed(), std::move(attachment));
    }

    // What the fixture's sender is built with: the fakes, the clock and the pending-attachments controller above.
    ThreadReplySender::Dependencies dependencies()
    {
        return {
            .access = access_,
            .clock = clock_,
            .controller = controller_,
            .isMounted = [this] { return mounted_; },
            .isMediaSessionCurrent = [this] { return sessionCurrent_; },
            .draft = [this]() -> std::shared_ptr<ThreadReplyDraft> {
                if (useDraft_)
                    return draft_;
                return nullptr;
            },
            .enqueueMedia =
                [this](ThreadMediaAttachment attachment, std::optional<QString> caption,
                    std::optional<int> height, std::optional<int> width) {
                    return pending_.enqueue(std::move(attachment), std::move(caption), height,
                        width);
                },
            .probeImage = [this](QByteArray) -> QCoro::Task<std::optional<MediaPixelSize>> {
                ++probes_;
                co_return MediaPixelSize{640, 480};
            },
        };
    }

    std::shared_ptr<FakeThreadSendAccess> access_ = std::make_shared<FakeThreadSendAccess>();
    std::shared_ptr<FakeThreadReplyDraft> draft_ = std::make_shared<FakeThreadReplyDraft>();
    std::shared_ptr<test::ScriptedUploadQueue> queue_ = std::make_shared<test::ScriptedUploadQueue>(u"@me:x"_s);
    ManualRoomServiceClock clock_;
    ComposerTextController controller_;
    bool mounted_ = true;
    bool sessionCurrent_ = true;
    bool useDraft_ = true;
    bool queueOpen_ = true;
    int probes_ = 0;
    ThreadPendingMediaController pending_{[this] { return sessionCurrent_; },
        [this]() -> std::shared_ptr<MediaUploadQueuePort> { return queueOpen_ ? queue_ : nullptr; }, kRoom, kRoot};
    ThreadReplySender sender_{dependencies(), kRoom, kRoot};
};

TEST_F(ThreadReplySending, SendsTheTrimmedTextAnsweringTheReplyTargetAndClearsComposerAndTarget)
{
    sender_.setReply(reply(u"$quoted"_s));
    const auto running = send(u"  chào cả nhà  "_s);
    ASSERT_TRUE(running->done);
    EXPECT_FALSE(running->failure);
    ASSERT_EQ(access_->replies.size(), 1u);
    EXPECT_EQ(access_->replies[0].text, u"chào cả nhà"_s);
    EXPECT_EQ(access_->replies[0].threadRootId, kRoot);
    EXPECT_EQ(access_->replies[0].replyTo, u"$quoted"_s);
    EXPECT_EQ(controller_.text(), QString());
    EXPECT_FALSE(sender_.replyTarget());
    // The snapshot keeps the untrimmed text and the quoted id, and the send finished as sent.
    ASSERT_EQ(draft_->snapshots.size(), 1u);
    EXPECT_EQ(draft_->snapshots[0]->text, u"  chào cả nhà  "_s);
    EXPECT_EQ(draft_->snapshots[0]->replyEventId, u"$quoted"_s);
    ASSERT_EQ(draft_->finished.size(), 1u);
    EXPECT_TRUE(draft_->finished[0].second);
}

TEST_F(ThreadReplySending, OnlyMessagesTheServerStoredBecomeTheReplyTarget)
{
    QSignalSpy focus(&sender_, &ThreadReplySender::composerFocusRequested);
    sender_.setReply(reply(u"local-1"_s));
    sender_.setReply(reply(u"$sending"_s, MessageStatus::sending));
    EXPECT_FALSE(sender_.replyTarget());
    EXPECT_EQ(focus.count(), 0);
    sender_.setReply(reply(u"$ok"_s, MessageStatus::sent));
    ASSERT_TRUE(sender_.replyTarget());
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(draft_->replies.back(), u"$ok"_s);
    sender_.clearReply();
    EXPECT_FALSE(sender_.replyTarget());
    EXPECT_EQ(draft_->replies.back(), std::nullopt);
}

TEST_F(ThreadReplySending, TextTypedDuringTheSendSurvivesTheEcho)
{
    access_->holdReply = std::make_shared<Gate>();
    const auto running = send(u"một"_s);
    ASSERT_EQ(access_->replies.size(), 1u);
    controller_.setText(u"một hai"_s);
    access_->holdReply->open();
    ASSERT_TRUE(running->done);
    EXPECT_FALSE(running->failure);
    EXPECT_EQ(controller_.text(), u"một hai"_s);
}

// The server's answer can come before the local echo on a busy machine; the reply it took still leaves the
// composer, and a caret moved meanwhile does not keep it there.
TEST_F(ThreadReplySending, TheServersAnswerClearsTheComposerWhenTheEchoNeverCame)
{
    access_->holdReply = std::make_shared<Gate>();
    access_->echoAfterGate = false;
    sender_.setReply(reply(u"$quoted"_s));
    const auto running = send(u"không thấy echo"_s);
    controller_.setValue(ComposerValue::collapsed(u"không thấy echo"_s, 2));
    access_->holdReply->open();
    ASSERT_TRUE(running->done);
    EXPECT_FALSE(running->failure);
    EXPECT_EQ(controller_.text(), QString());
    EXPECT_FALSE(sender_.replyTarget());
    ASSERT_EQ(draft_->finished.size(), 1u);
    EXPECT_TRUE(draft_->finished[0].second);
}

TEST_F(ThreadReplySending, AnEarlyEchoClearsTheComposerBeforeTheSendReturns)
{
    access_->holdReply = std::make_shared<Gate>();
    access_->echoBeforeGate = true;
    sender_.setReply(reply(u"$quoted"_s));
    const auto running = send(u"nhanh"_s);
    EXPECT_FALSE(running->done);
    EXPECT_EQ(controller_.text(), QString());
    EXPECT_FALSE(sender_.replyTarget());
    access_->holdReply->open();
    EXPECT_TRUE(running->done);
}

TEST_F(ThreadReplySending, ANewerReplyTargetSurvivesTheEchoAndTheEndOfTheSend)
{
    access_->holdReply = std::make_shared<Gate>();
    access_->echoBeforeGate = true;
    sender_.setReply(reply(u"$first"_s));
    const auto running = send(u"trả lời cái đầu"_s);
    sender_.setReply(reply(u"$second"_s));
    access_->holdReply->open();
    ASSERT_TRUE(running->done);
    ASSERT_TRUE(sender_.replyTarget());
    EXPECT_EQ(sender_.replyTarget()->eventId, u"$second"_s);
    EXPECT_EQ(access_->replies[0].replyTo, u"$first"_s);
}

TEST_F(ThreadReplySending, ADraftStoreBusyForThirtySecondsSendsNothing)
{
    draft_->holdWrites = std::make_shared<Gate>();
    const auto running = send(u"đang lưu"_s);
    clock_.advance(ThreadReplySender::kPreparationLimit - std::chrono::milliseconds(1));
    EXPECT_FALSE(running->done);
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(running->done);
    ASSERT_TRUE(running->failure);
    EXPECT_EQ(running->failure->code(), u"DRAFT_SAVE_PENDING"_s);
    EXPECT_EQ(running->failure->message(),
        u"Bản nháp đang được lưu; chưa bắt đầu gửi. Vui lòng chờ rồi thử lại."_s);
    // The write that ends late starts nothing.
    draft_->holdWrites->open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(access_->replies.empty());
    EXPECT_TRUE(draft_->snapshots.empty());
    EXPECT_TRUE(draft_->finished.empty());
    EXPECT_EQ(controller_.text(), u"đang lưu"_s);
}

// How a failed text send is worded and whether its draft snapshot is finished, and how.
struct FailureCase
{
    const char* what;
    std::optional<QString> serviceCode;
    bool echoSeen;
    QString code;
    QString message;
    std::optional<bool> finishedAs;
};

class ThreadReplyFailures : public ThreadReplySending, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(ThreadReplyFailures, AreWordedForTheUserAndSettleTheSnapshot)
{
    const FailureCase& failure = GetParam();
    access_->echoAfterGate = failure.echoSeen;
    access_->replyFailure = MessageSendException(u"máy chủ"_s, failure.serviceCode);
    sender_.setReply(reply(u"$quoted"_s));
    const auto running = send(u"không đi"_s);
    ASSERT_TRUE(running->done);
    ASSERT_TRUE(running->failure);
    EXPECT_EQ(running->failure->code(), failure.code);
    EXPECT_EQ(running->failure->message(), failure.message);
    ASSERT_EQ(draft_->snapshots.size(), 1u);
    if (failure.finishedAs) {
        ASSERT_EQ(draft_->finished.size(), 1u);
        EXPECT_EQ(draft_->finished[0].second, *failure.finishedAs);
    } else {
        EXPECT_TRUE(draft_->finished.empty());
    }
    // Without the echo, the composer keeps the text and the reply target.
    if (!failure.echoSeen) {
        EXPECT_EQ(controller_.text(), u"không đi"_s);
        EXPECT_TRUE(sender_.replyTarget());
    }
}

const QString kPendingText = u"Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại."_s;
const QString kFailedText = u"Không thể gửi phản hồi. Nội dung được giữ lại."_s;

INSTANTIATE_TEST_SUITE_P(Cases, ThreadReplyFailures,
    ::testing::Values(FailureCase{"EchoThenFailureFinishesAsSent", u"NETWORK"_s, true, u"SEND_FAILED"_s, kFailedText, true},
        FailureCase{"FailureWithoutEchoFinishesAsNotSent", std::nullopt, false, u"SEND_FAILED"_s, kFailedText, false},
        FailureCase{"InvalidReplyIsASendFailure", u"INVALID_REPLY"_s, false, u"SEND_FAILED"_s, kFailedText, false},
        FailureCase{"PendingLeavesTheSnapshotUnfinished", u"SEND_PENDING"_s, false, u"SEND_PENDING"_s, kPendingText,
            std::nullopt},
        // After the echo the outbound queue holds the reply and sends it again: the draft lets it go.
        FailureCase{"TimeoutAfterTheEchoFinishesAsSent", u"SEND_TIMEOUT"_s, true, u"SEND_TIMEOUT"_s, kPendingText,
            true},
        FailureCase{"TimeoutWithoutEchoLeavesTheSnapshotUnfinished", u"SEND_TIMEOUT"_s, false, u"SEND_TIMEOUT"_s,
            kPendingText, std::nullopt}),
    test::CaseName{});

// Once the echo shows the reply in the outbound queue, the queue keeps it (and sends it again after a restart):
// the draft lets it go then, before the server has answered, also when the thread view is gone by then, and only
// once.
TEST_F(ThreadReplySending, TheEchoLetsTheStoredDraftGoBeforeTheServerAnswers)
{
    for (const bool senderGone : {false, true}) {
        SCOPED_TRACE(senderGone);
        draft_->snapshots.clear();
        draft_->finished.clear();
        access_->replies.clear();
        access_->holdEcho = std::make_shared<Gate>();
        access_->holdReply = std::make_shared<Gate>();
        access_->echoBeforeGate = true;
        access_->echoAfterGate = false;
        auto sender = std::make_unique<ThreadReplySender>(dependencies(), kRoom, kRoot);
        controller_.setText(u"trả lời rồi tắt máy"_s);
        const auto running = startOn(*sender, u"trả lời rồi tắt máy"_s);
        ASSERT_EQ(access_->replies.size(), 1u);
        ASSERT_EQ(draft_->snapshots.size(), 1u);
        if (senderGone)
            sender.reset();
        EXPECT_TRUE(draft_->finished.empty()) << "nothing is in the outbound queue before the echo";
        access_->holdEcho->open();
        EXPECT_FALSE(running->done);
        ASSERT_EQ(draft_->finished.size(), 1u) << "the echo is out, the server has not answered yet";
        EXPECT_EQ(draft_->finished[0].first, draft_->snapshots[0]);
        EXPECT_TRUE(draft_->finished[0].second);
        access_->holdReply->open();
        ASSERT_TRUE(running->done);
        EXPECT_EQ(draft_->finished.size(), 1u);
        if (!senderGone) {
            EXPECT_FALSE(running->failure);
            EXPECT_EQ(controller_.text(), QString());
        }
    }
}

TEST_F(ThreadReplySending, ASessionChangeDuringTheSendIsASendFailureThatLeavesTheComposerAlone)
{
    access_->holdReply = std::make_shared<Gate>();
    access_->echoAfterGate = true;
    const auto running = send(u"trước khi đổi"_s);
    sessionCurrent_ = false;
    access_->holdReply->open();
    ASSERT_TRUE(running->done);
    ASSERT_TRUE(running->failure);
    EXPECT_EQ(running->failure->code(), u"SEND_FAILED"_s);
    EXPECT_EQ(controller_.text(), u"trước khi đổi"_s);
    // The reply went out: its snapshot is finished as sent.
    ASSERT_EQ(draft_->finished.size(), 1u);
    EXPECT_TRUE(draft_->finished[0].second);
}

TEST_F(ThreadReplySending, WithoutADraftTheReplyStillGoesOut)
{
    useDraft_ = false;
    const auto running = send(u"không nháp"_s);
    ASSERT_TRUE(running->done);
    EXPECT_FALSE(running->failure);
    EXPECT_EQ(access_->replies.size(), 1u);
    EXPECT_EQ(draft_->writesAwaited, 0);
}

TEST_F(ThreadReplySending, TextWithAnAttachmentQueuesOnlyTheAttachmentWithTheTextAsCaption)
{
    QSignalSpy scrolled(&sender_, &ThreadReplySender::scrollToBottomRequested);
    const auto running = send(u" xem ảnh "_s, ThreadMediaAttachment{QByteArray("png"), u"a.png"_s, u"image/png"_s});
    ASSERT_TRUE(running->done);
    EXPECT_FALSE(running->failure);
    EXPECT_TRUE(access_->replies.empty());
    ASSERT_EQ(queue_->enqueued.size(), 1u);
    EXPECT_EQ(queue_->enqueued[0].caption, u"xem ảnh"_s);
    EXPECT_EQ(queue_->enqueued[0].threadRootId, kRoot);
    EXPECT_EQ(queue_->enqueued[0].width, 640);
    EXPECT_EQ(queue_->enqueued[0].height, 480);
    EXPECT_EQ(pending_.pending().size(), 1u);
    EXPECT_EQ(scrolled.count(), 1);
    // A file is not measured.
    send(QString(), ThreadMediaAttachment{QByteArray("%PDF"), u"b.pdf"_s, std::nullopt});
    EXPECT_EQ(probes_, 1);
    EXPECT_EQ(queue_->enqueued.size(), 2u);
}

TEST_F(ThreadReplySending, WithoutAnUploadQueueTheAttachmentGoesOutDirectly)
{
    queueOpen_ = false;
    queue_->close();
    ASSERT_FALSE(pending_.isBoundToCurrentQueue());
    auto running = send(u"  "_s, ThreadMediaAttachment{QByteArray("%PDF"), u"b.pdf"_s, std::nullopt});
    ASSERT_TRUE(running->done);
    EXPECT_FALSE(running->failure);
    ASSERT_EQ(access_->attachments.size(), 1u);
    EXPECT_EQ(access_->attachments[0].caption, std::nullopt);
    EXPECT_EQ(access_->attachments[0].fileName, u"b.pdf"_s);
    EXPECT_EQ(access_->attachments[0].mimeType, u"application/pdf"_s);
    EXPECT_EQ(access_->attachments[0].threadRootId, kRoot);

    running = send(u"chú thích"_s, ThreadMediaAttachment{QByteArray("png"), u"a.png"_s, u"image/png"_s});
    ASSERT_EQ(access_->attachments.size(), 2u);
    EXPECT_EQ(access_->attachments[1].caption, u"chú thích"_s);

    // The direct send's own failure reaches the composer unchanged.
    access_->attachmentFailure = MessageSendException::roomNotFoundShort();
    running = send(QString(), ThreadMediaAttachment{QByteArray("png"), u"a.png"_s, u"image/png"_s});
    ASSERT_TRUE(running->failure);
    EXPECT_EQ(running->failure->code(), MessageSendException::roomNotFoundShort().code());
}

struct RejectionCase
{
    const char* what;
    MediaUploadJournalRejection answer;
    QString snack;
};

class ThreadAttachmentRejections : public ThreadReplySending, public ::testing::WithParamInterface<RejectionCase>
{
};

TEST_P(ThreadAttachmentRejections, AreReportedInASnackBar)
{
    queue_->answer = GetParam().answer;
    QSignalSpy snacks(&sender_, &ThreadReplySender::snackRequested);
    const auto running = send(QString(), ThreadMediaAttachment{QByteArray("png"), u"a.png"_s, u"image/png"_s});
    ASSERT_TRUE(running->done);
    EXPECT_FALSE(running->failure);
    EXPECT_TRUE(access_->attachments.empty());
    if (GetParam().snack.isEmpty()) {
        EXPECT_EQ(snacks.count(), 0);
    } else {
        ASSERT_EQ(snacks.count(), 1);
        EXPECT_EQ(snacks[0][0].toString(), GetParam().snack);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadAttachmentRejections,
    ::testing::Values(RejectionCase{"Accepted", MediaUploadJournalRejection::none, QString()},
        RejectionCase{"WithoutJournal", MediaUploadJournalRejection::unavailable, QString()},
        RejectionCase{"TooLarge", MediaUploadJournalRejection::tooLarge, u"Tệp quá lớn so với giới hạn cho phép"_s},
        RejectionCase{"TooManyJobs", MediaUploadJournalRejection::tooManyJobs,
            u"Đang có quá nhiều tệp chờ gửi, hãy đợi bớt"_s},
        RejectionCase{"StorageFull", MediaUploadJournalRejection::storageFull,
            u"Hết dung lượng lưu tạm, hãy gửi bớt tệp đang chờ"_s}),
    test::CaseName{});

TEST_F(ThreadReplySending, AnAccountSwitchDuringAnAttachmentEndsIt)
{
    // While the picture is being measured.
    auto measuring = std::make_shared<Gate>();
    ThreadReplySender::Dependencies measuredWithoutDraft = dependencies();
    measuredWithoutDraft.draft = [] { return std::shared_ptr<ThreadReplyDraft>(); };
    measuredWithoutDraft.probeImage = [measuring](QByteArray) -> QCoro::Task<std::optional<MediaPixelSize>> {
        co_await *measuring;
        co_return std::nullopt;
    };
    ThreadReplySender sender(std::move(measuredWithoutDraft), kRoom, kRoot);
    std::optional<MessageSendException> failure;
    bool done = false;
    [](ThreadReplySender& sender, std::optional<MessageSendException>& failure, bool& done) -> QCoro::Task<void> {
        try {
            co_await sender.handleComposerSend(QString(),
                ThreadMediaAttachment{QByteArray("png"), u"a.png"_s, u"image/png"_s});
        } catch (const MessageSendException& error) {
            failure = error;
        }
        done = true;
    }(sender, failure, done);
    sessionCurrent_ = false;
    measuring->open();
    ASSERT_TRUE(done);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), u"SESSION_CHANGED"_s);
    EXPECT_EQ(failure->message(), u"Phiên đăng nhập đã đổi, hãy chọn lại tệp."_s);
    EXPECT_TRUE(queue_->enqueued.empty());

    // Before anything started.
    const auto running = send(QString(), ThreadMediaAttachment{QByteArray("%PDF"), u"b.pdf"_s, std::nullopt});
    ASSERT_TRUE(running->failure);
    EXPECT_EQ(running->failure->code(), u"SESSION_CHANGED"_s);
    EXPECT_TRUE(access_->attachments.empty());
}

} // namespace
} // namespace zv
