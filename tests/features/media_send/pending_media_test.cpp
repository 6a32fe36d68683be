// The pending bubble of an attachment in the upload queue: what each stage and failure shows (texts, buttons,
// the veil over the frame, the progress bar), the preview picture, and the list that binds the bubbles of a
// room to the account's queue.
#include "features/media_send/pending_media_bubble.h"
#include "features/media_send/pending_media_list.h"

#include "tests/features/media_send/media_send_test_support.h"
#include "tests/support/wait_until.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QDateTime kCreated = QDateTime::fromString(u"2026-12-17T08:00:00Z"_s, Qt::ISODate);

MediaUploadJob jobOf(const QString& id, MediaUploadKind kind = MediaUploadKind::image,
    std::optional<int> width = 400, std::optional<int> height = 300, const QString& roomId = u"!room:hs"_s,
    QDateTime created = kCreated)
{
    return MediaUploadJob::queued(id, roomId, kind, u"anh.png"_s, u"image/png"_s, 100, created, width, height);
}

enum class Step { queued, uploadingHalf, uploadingNoTotal, sending, sent, canceled, failed };

MediaUploadJob atStep(MediaUploadJob job, Step step, std::optional<MediaUploadFailureReason> reason)
{
    switch (step) {
    case Step::queued:
        return job;
    case Step::uploadingHalf:
        return job.startUploading().withProgress({50, 100});
    case Step::uploadingNoTotal:
        return job.startUploading().withProgress({0, std::nullopt});
    case Step::sending:
        return job.startUploading().withProgress({100, 100}).startSending(u"mxc://hs/abc"_s);
    case Step::sent:
        return job.startUploading().withProgress({100, 100}).startSending(u"mxc://hs/abc"_s).markSent(u"$sent"_s);
    case Step::canceled:
        return job.cancel();
    case Step::failed: {
        MediaUploadJob failed = job.startUploading().markFailed({MediaUploadFailureReason::unknown, {}});
        failed.failure = reason ? std::optional(MediaUploadFailure{*reason, {}}) : std::nullopt;
        return failed;
    }
    }
    return job;
}

struct StageCase
{
    const char* name;
    Step step;
    std::optional<MediaUploadFailureReason> reason;
    const char* status;
    bool retry;
    const char* cancelLabel; // null: no cancel button
    bool veil;
    bool bar;
    int barMaximum; // 0: runs without a value
    int barValue;
};

std::ostream& operator<<(std::ostream& out, const StageCase& c) { return out << c.name; }

// The frame's darkness where the kind icon is not: a corner pixel's lightness.
int frameLightness(PendingMediaBubble& bubble)
{
    const QImage shot = bubble.frame()->grab().toImage();
    return shot.pixelColor(6, shot.height() - 6).lightness();
}

class PendingBubbleStages : public ::testing::TestWithParam<StageCase>
{
protected:
    static void SetUpTestSuite() { loadTestFonts(); }
};

TEST_P(PendingBubbleStages, ShowTheirTextButtonsVeilAndBar)
{
    const StageCase& c = GetParam();
    int retried = 0;
    int canceled = 0;
    PendingMediaBubble bubble(PendingMediaMessage{atStep(jobOf(u"j1"_s), c.step, c.reason)}, [&] { ++retried; },
        [&] { ++canceled; });
    bubble.resize(bubble.sizeHint());
    bubble.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));

    EXPECT_EQ(bubble.statusLabel()->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(bubble.retryButton()->isVisible(), c.retry);
    EXPECT_EQ(bubble.cancelButton()->isVisible(), c.cancelLabel != nullptr);
    if (c.cancelLabel)
        EXPECT_EQ(bubble.cancelButton()->text(), QString::fromUtf8(c.cancelLabel));
    EXPECT_EQ(bubble.progressBar()->isVisible(), c.bar);
    if (c.bar) {
        EXPECT_EQ(bubble.progressBar()->maximum(), c.barMaximum);
        if (c.barMaximum > 0)
            EXPECT_EQ(bubble.progressBar()->value(), c.barValue);
    }

    // The veil darkens the frame against the same frame of a job that no longer moves.
    PendingMediaBubble still(PendingMediaMessage{jobOf(u"j1"_s).cancel()}, {}, {});
    still.resize(bubble.size());
    still.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&still));
    if (c.veil)
        EXPECT_LT(frameLightness(bubble) + 10, frameLightness(still));
    else
        EXPECT_EQ(frameLightness(bubble), frameLightness(still));

    if (c.retry) {
        QTest::mouseClick(bubble.retryButton(), Qt::LeftButton);
        EXPECT_EQ(retried, 1);
    }
    if (c.cancelLabel) {
        QTest::mouseClick(bubble.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(canceled, 1);
    }
}

using R = MediaUploadFailureReason;
INSTANTIATE_TEST_SUITE_P(Table, PendingBubbleStages, ::testing::Values(
    StageCase{"queued", Step::queued, {}, "Đang chờ gửi", false, "Huỷ", true, true, 0, 0},
    StageCase{"uploading_half", Step::uploadingHalf, {}, "Đang tải lên", false, "Huỷ", true, true, 1000, 500},
    StageCase{"uploading_unknown_total", Step::uploadingNoTotal, {}, "Đang tải lên", false, "Huỷ", true, true, 0, 0},
    StageCase{"sending", Step::sending, {}, "Đang gửi", false, nullptr, true, true, 1000, 1000},
    StageCase{"sent", Step::sent, {}, "Đã gửi", false, nullptr, false, false, 0, 0},
    StageCase{"canceled", Step::canceled, {}, "Đã huỷ", false, nullptr, false, false, 0, 0},
    StageCase{"failed_network", Step::failed, R::network, "Mất kết nối, hãy thử lại", true, "Xoá", false, false, 0, 0},
    StageCase{"failed_too_large", Step::failed, R::tooLarge, "Tệp quá lớn so với giới hạn của máy chủ", false, "Xoá",
        false, false, 0, 0},
    StageCase{"failed_unsupported", Step::failed, R::unsupportedType, "Máy chủ không nhận loại tệp này", false, "Xoá",
        false, false, 0, 0},
    StageCase{"failed_encryption", Step::failed, R::encryptionFailed, "Không mã hoá được tệp, hãy thử lại", true,
        "Xoá", false, false, 0, 0},
    StageCase{"failed_server", Step::failed, R::serverRejected, "Máy chủ từ chối tệp này, hãy thử lại", true, "Xoá",
        false, false, 0, 0},
    StageCase{"failed_source_gone", Step::failed, R::sourceUnavailable, "Tệp đã hết hạn, hãy chọn lại", false, "Xoá",
        false, false, 0, 0},
    StageCase{"failed_unknown", Step::failed, R::unknown, "Gửi tệp không thành công, hãy thử lại", true, "Xoá", false,
        false, 0, 0},
    StageCase{"failed_without_record", Step::failed, std::nullopt, "Gửi tệp không thành công", false, "Xoá", false,
        false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameCase
{
    const char* name;
    MediaUploadKind kind;
    std::optional<int> width;
    std::optional<int> height;
    bool withPicture; // preview bytes that decode
    bool withGarbage; // preview bytes that do not
    bool showsPicture;
    int heightAt280;
};

std::ostream& operator<<(std::ostream& out, const FrameCase& c) { return out << c.name; }

class PendingBubbleFrames : public ::testing::TestWithParam<FrameCase>
{
protected:
    static void SetUpTestSuite() { loadTestFonts(); }
};

TEST_P(PendingBubbleFrames, DrawThePreviewOnlyForPicturesInTheAttachmentsProportions)
{
    const FrameCase& c = GetParam();
    std::optional<QByteArray> preview;
    if (c.withPicture)
        preview = encodedPicture(QSize(64, 48), QColor(0x3B82F6));
    if (c.withGarbage)
        preview = QByteArray("not a picture at all");
    PendingMediaBubble bubble(PendingMediaMessage{jobOf(u"j"_s, c.kind, c.width, c.height)}, {}, {}, preview);
    EXPECT_EQ(bubble.frame()->showsPicture(), c.showsPicture);
    EXPECT_EQ(bubble.frame()->heightForWidth(280), c.heightAt280);
}

INSTANTIATE_TEST_SUITE_P(Table, PendingBubbleFrames, ::testing::Values(
    FrameCase{"image_with_preview", MediaUploadKind::image, 400, 300, true, false, true, 210},
    FrameCase{"image_without_preview", MediaUploadKind::image, 400, 300, false, false, false, 210},
    FrameCase{"image_with_undecodable_preview", MediaUploadKind::image, 400, 300, false, true, false, 210},
    FrameCase{"video_with_preview_bytes", MediaUploadKind::video, 1920, 1080, true, false, false, 158},
    FrameCase{"image_of_unknown_height", MediaUploadKind::image, 400, std::nullopt, true, false, true, 211},
    FrameCase{"very_tall_image", MediaUploadKind::image, 1, 20000, false, false, false,
        PendingMediaFrame::kMaxHeight}),
    [](const auto& info) { return std::string(info.param.name); });

// -- the room's list bound to the queue --

class PendingList : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadTestFonts(); }

    std::shared_ptr<ScriptedUploadQueue> queue = std::make_shared<ScriptedUploadQueue>(u"@me:hs"_s);
    std::shared_ptr<MediaUploadQueuePort> current = queue;
    MediaUploadQueueLookup lookup = [this] { return current; };

    static QStringList idsOf(const PendingMediaList& list)
    {
        QStringList ids;
        for (const PendingMediaMessage& message : list.pending())
            ids << message.job.id;
        return ids;
    }
};

TEST_F(PendingList, ShowsTheRoomsUnfinishedJobsOldestFirstAndForwardsTheButtons)
{
    const QDateTime later = kCreated.addSecs(5);
    MediaUploadJob thread = jobOf(u"t"_s);
    thread.threadRootId = u"$root"_s;
    queue->publish({
        jobOf(u"b"_s, MediaUploadKind::image, 400, 300, u"!room:hs"_s, later),
        jobOf(u"a2"_s),
        jobOf(u"a1"_s),
        jobOf(u"other"_s, MediaUploadKind::file, {}, {}, u"!other:hs"_s),
        jobOf(u"done"_s).startUploading().startSending(u"mxc://hs/x"_s).markSent(u"$e"_s),
        jobOf(u"dropped"_s).cancel(),
        thread,
        atStep(jobOf(u"broken"_s), Step::failed, MediaUploadFailureReason::network),
    });
    PendingMediaList list(lookup, u"!room:hs"_s);
    EXPECT_EQ(idsOf(list), (QStringList{u"a1"_s, u"a2"_s, u"broken"_s, u"b"_s}));
    EXPECT_FALSE(list.isHidden());
    list.resize(320, 1400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.pending().front().localId(), u"vanu.pending.a1"_s);
    EXPECT_TRUE(PendingMediaMessage::isLocalId(u"vanu.pending.a1"_s));
    EXPECT_FALSE(PendingMediaMessage::isLocalId(u"$event"_s));

    QTest::mouseClick(list.bubbleFor(u"a2"_s)->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(list.bubbleFor(u"broken"_s)->retryButton(), Qt::LeftButton);
    QTest::mouseClick(list.bubbleFor(u"broken"_s)->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(queue->canceled, (std::vector<QString>{u"a2"_s, u"broken"_s}));
    EXPECT_EQ(queue->retried, (std::vector<QString>{u"broken"_s}));

    // A snapshot that changes one job updates its bubble in place; an equal one changes nothing.
    PendingMediaBubble* first = list.bubbleFor(u"a1"_s);
    QSignalSpy changes(&list, &PendingMediaList::pendingChanged);
    queue->publish({jobOf(u"a1"_s).startUploading(), jobOf(u"a2"_s)});
    EXPECT_EQ(list.bubbleFor(u"a1"_s), first);
    EXPECT_EQ(first->statusLabel()->text(), u"Đang tải lên"_s);
    queue->publish({jobOf(u"a1"_s).startUploading(), jobOf(u"a2"_s)});
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(PendingList, KeepsPreviewsOnlyWhileTheirJobIsListedAndWithinItsBounds)
{
    PendingMediaList list(lookup, u"!room:hs"_s);
    const QByteArray picture = encodedPicture(QSize(32, 24), QColor(0x22C55E));
    EXPECT_FALSE(list.keepPreview(u"big"_s, QByteArray(PendingMediaList::kMaxPreviewBytes + 1, 'x')));
    EXPECT_TRUE(list.keepPreview(u"edge"_s, QByteArray(PendingMediaList::kMaxPreviewBytes, 'x')));
    for (int i = 1; i < PendingMediaList::kMaxPreviews; ++i)
        EXPECT_TRUE(list.keepPreview(u"p%1"_s.arg(i), picture));
    EXPECT_FALSE(list.keepPreview(u"one_more"_s, picture));

    queue->publish({jobOf(u"p1"_s), jobOf(u"p2"_s)});
    EXPECT_EQ(list.keptPreviewCount(), 2);
    EXPECT_TRUE(list.bubbleFor(u"p1"_s)->frame()->showsPicture());
    queue->publish({jobOf(u"p1"_s).startUploading().startSending(u"mxc://hs/x"_s).markSent(u"$e"_s), jobOf(u"p2"_s)});
    EXPECT_EQ(list.keptPreviewCount(), 1);
    EXPECT_EQ(list.bubbleFor(u"p1"_s), nullptr);
}

TEST_F(PendingList, ARoomChangeShowsTheNewRoomsJobsAtOnceAndDropsThePreviews)
{
    queue->publish({jobOf(u"here"_s), jobOf(u"there"_s, MediaUploadKind::file, {}, {}, u"!other:hs"_s)});
    PendingMediaList list(lookup, u"!room:hs"_s);
    ASSERT_TRUE(list.keepPreview(u"here"_s, encodedPicture(QSize(8, 8), Qt::red)));
    EXPECT_EQ(idsOf(list), QStringList{u"here"_s});

    // No snapshot comes between: the old room's rows must not linger.
    list.setRoomId(u"!other:hs"_s);
    EXPECT_EQ(idsOf(list), QStringList{u"there"_s});
    EXPECT_EQ(list.keptPreviewCount(), 0);
    EXPECT_EQ(list.bubbleFor(u"here"_s), nullptr);
}

TEST_F(PendingList, EmptiesWhenTheQueueClosesAndBindsToTheNextAccountsQueue)
{
    queue->publish({jobOf(u"a"_s)});
    PendingMediaList list(lookup, u"!room:hs"_s);
    ASSERT_EQ(list.pending().size(), 1u);

    current.reset();
    queue->close();
    EXPECT_TRUE(list.pending().empty());
    EXPECT_EQ(list.queue(), nullptr);

    auto next = std::make_shared<ScriptedUploadQueue>(u"@other:hs"_s);
    next->publish({jobOf(u"b"_s)});
    current = next;
    ASSERT_TRUE(waitUntil([&] { return list.queue() == next; }, std::chrono::seconds(3)));
    EXPECT_EQ(idsOf(list), (QStringList{u"b"_s}));
    list.resize(320, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QTest::mouseClick(list.bubbleFor(u"b"_s)->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(next->canceled, (std::vector<QString>{u"b"_s}));
    EXPECT_TRUE(queue->canceled.empty());
}

TEST(PendingBubbleScreens, EveryStageInBothThemes)
{
    loadTestFonts();
    for (const bool dark : {false, true}) {
        QWidget page;
        setTheme(page, dark);
        page.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&page);
        const QByteArray picture = encodedPicture(QSize(800, 600), QColor(0x0EA5E9), "JPG");
        const std::vector<std::pair<MediaUploadJob, bool>> jobs = {
            {atStep(jobOf(u"q"_s), Step::queued, {}), true},
            {atStep(jobOf(u"u"_s, MediaUploadKind::video, 1920, 1080), Step::uploadingHalf, {}), false},
            {atStep(jobOf(u"s"_s, MediaUploadKind::file, {}, {}), Step::sending, {}), false},
            {atStep(jobOf(u"f"_s), Step::failed, MediaUploadFailureReason::network), true},
            {atStep(jobOf(u"g"_s, MediaUploadKind::audio, {}, {}), Step::failed, MediaUploadFailureReason::tooLarge),
                false},
        };
        for (const auto& [job, withPicture] : jobs) {
            auto* bubble = new PendingMediaBubble(PendingMediaMessage{job}, [] {}, [] {},
                withPicture ? std::optional(picture) : std::nullopt, &page);
            row->addWidget(bubble, 0, Qt::AlignTop);
        }
        page.resize(5 * 296, 360);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        const QString shot = screenshotPath(dark ? u"pending_media_dark.png"_s : u"pending_media_light.png"_s);
        EXPECT_TRUE(page.grab().toImage().save(shot)) << shot.toStdString();
    }
}

} // namespace
} // namespace zv::test
