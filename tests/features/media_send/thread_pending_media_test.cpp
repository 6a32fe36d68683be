// A thread's pending attachments over a scripted upload queue: job ids, the thread's own jobs, preview bytes and
// their limits, the queue closing with the account, and a disposed controller.
#include "features/media_send/thread_pending_media.h"

#include "tests/features/media_send/media_send_test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::ScriptedUploadQueue;

const QString kRoom = u"!room:x"_s;
const QString kRoot = u"$root"_s;

ThreadMediaAttachment image(qsizetype size)
{
    return {QByteArray(size, 'p'), u"ảnh.png"_s, u"image/png"_s};
}

class ThreadPendingMedia : public ::testing::Test
{
protected:
    ThreadPendingMedia()
    {
        controller_.setMicrosecondClock([] { return qint64(1'765'000'000'000'000); });
        controller_.attach();
    }

    MediaUploadJournalRejection enqueue(ThreadMediaAttachment attachment, std::optional<QString> caption = {})
    {
        return QCoro::waitFor(controller_.enqueue(std::move(attachment), std::move(caption), 10, 20));
    }

    std::shared_ptr<ScriptedUploadQueue> queue_ = std::make_shared<ScriptedUploadQueue>(u"@me:x"_s);
    bool sessionCurrent_ = true;
    ThreadPendingMediaController controller_{[this] { return sessionCurrent_; },
        [this]() -> std::shared_ptr<MediaUploadQueuePort> { return queue_; }, kRoom, kRoot};
};

TEST_F(ThreadPendingMedia, QueuesThreadJobsWithDistinctIdsAndTrimmedCaptions)
{
    EXPECT_TRUE(controller_.isBoundToCurrentQueue());
    EXPECT_EQ(enqueue(image(10), u"   "_s), MediaUploadJournalRejection::none);
    EXPECT_EQ(enqueue({QByteArray("%PDF"), u"báo cáo.pdf"_s, std::nullopt}, u" xem nhé "_s),
        MediaUploadJournalRejection::none);
    ASSERT_EQ(queue_->enqueued.size(), 2u);
    EXPECT_EQ(queue_->enqueued[0].id, u"thread_1765000000000000_0"_s);
    EXPECT_EQ(queue_->enqueued[1].id, u"thread_1765000000000000_1"_s);
    EXPECT_EQ(queue_->enqueued[0].caption, std::nullopt);
    EXPECT_EQ(queue_->enqueued[1].caption, u"xem nhé"_s);
    EXPECT_EQ(queue_->enqueued[1].kind, MediaUploadKind::file);
    EXPECT_EQ(queue_->enqueued[0].threadRootId, kRoot);
    ASSERT_EQ(controller_.pending().size(), 2u);
    EXPECT_TRUE(controller_.previewBytesFor(queue_->enqueued[0].id));
    EXPECT_FALSE(controller_.previewBytesFor(queue_->enqueued[1].id));
}

TEST_F(ThreadPendingMedia, ShowsOnlyThisThreadsJobsUntilTheyEnd)
{
    enqueue(image(10));
    const MediaUploadJob mine = queue_->enqueued[0];
    auto other = [&](const QString& id, std::optional<QString> root) {
        return MediaUploadJob::queued(id, kRoom, MediaUploadKind::image, u"a.png"_s, u"image/png"_s, 1,
            QDateTime::currentDateTime(), {}, {}, {}, root);
    };
    const MediaUploadJob failed = mine.startUploading().markFailed({MediaUploadFailureReason::network, std::nullopt});
    queue_->publish({failed, other(u"main"_s, std::nullopt), other(u"elsewhere"_s, u"$other"_s)});
    ASSERT_EQ(controller_.pending().size(), 1u);
    EXPECT_EQ(controller_.pending()[0].job, failed);
    EXPECT_TRUE(controller_.previewBytesFor(mine.id));

    queue_->publish({failed.cancel()});
    EXPECT_FALSE(controller_.hasPending());
    EXPECT_FALSE(controller_.previewBytesFor(mine.id));
}

TEST_F(ThreadPendingMedia, PreviewsStayWithinTheirLimitsAndAreNeverFilledLater)
{
    enqueue(image(ThreadPendingMediaController::kMaxPreviewBytes + 1));
    EXPECT_FALSE(controller_.previewBytesFor(queue_->enqueued.back().id));
    enqueue({QByteArray(10, 'v'), u"clip.mp4"_s, u"video/mp4"_s});
    EXPECT_FALSE(controller_.previewBytesFor(queue_->enqueued.back().id));

    for (int i = 0; i < ThreadPendingMediaController::kMaxPreviews; ++i) {
        enqueue(image(ThreadPendingMediaController::kMaxPreviewBytes));
        EXPECT_TRUE(controller_.previewBytesFor(queue_->enqueued.back().id));
    }
    enqueue(image(10));
    const QString thirteenth = queue_->enqueued.back().id;
    EXPECT_FALSE(controller_.previewBytesFor(thirteenth));
    // Earlier jobs leave; the thirteenth still has no preview.
    queue_->publish({queue_->snapshot().back()});
    ASSERT_EQ(controller_.pending().size(), 1u);
    EXPECT_FALSE(controller_.previewBytesFor(thirteenth));
}

TEST_F(ThreadPendingMedia, RefusalsAndClosedQueues)
{
    queue_->answer = MediaUploadJournalRejection::tooLarge;
    EXPECT_EQ(enqueue(image(10)), MediaUploadJournalRejection::tooLarge);
    EXPECT_FALSE(controller_.previewBytesFor(queue_->enqueued.back().id));
    queue_->answer = MediaUploadJournalRejection::none;

    sessionCurrent_ = false;
    EXPECT_EQ(enqueue(image(10)), MediaUploadJournalRejection::queueClosed);
    sessionCurrent_ = true;

    enqueue(image(10));
    ASSERT_TRUE(controller_.hasPending());
    const QString jobId = queue_->enqueued.back().id;
    QCoro::waitFor(controller_.cancel(jobId));
    QCoro::waitFor(controller_.retry(jobId));
    EXPECT_EQ(queue_->canceled, std::vector<QString>{jobId});
    EXPECT_EQ(queue_->retried, std::vector<QString>{jobId});

    // The account changes: the old queue closes and a new one takes its place.
    queue_->close();
    EXPECT_FALSE(controller_.hasPending());
    EXPECT_FALSE(controller_.previewBytesFor(jobId));
    queue_ = std::make_shared<ScriptedUploadQueue>(u"@other:x"_s);
    EXPECT_FALSE(controller_.isBoundToCurrentQueue());
    controller_.attach();
    EXPECT_TRUE(controller_.isBoundToCurrentQueue());

    queue_ = nullptr;
    EXPECT_EQ(enqueue(image(10)), MediaUploadJournalRejection::queueClosed);
}

TEST_F(ThreadPendingMedia, DisposedControllerQueuesNothing)
{
    enqueue(image(10));
    const QString jobId = queue_->enqueued.back().id;
    controller_.dispose();
    EXPECT_EQ(enqueue(image(10)), MediaUploadJournalRejection::queueClosed);
    EXPECT_EQ(queue_->enqueued.size(), 1u);
    EXPECT_FALSE(controller_.previewBytesFor(jobId));
    QCoro::waitFor(controller_.cancel(jobId));
    EXPECT_TRUE(queue_->canceled.empty());
}

} // namespace
} // namespace zv
