#include "core/media/upload_jobs/media_upload_job.h"
#include "tests/support/case_names.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using Stage = MediaUploadStage;

const QDateTime kMade = QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone(7 * 3600));

MediaUploadJob photo(std::optional<int> width = 4000, std::optional<int> height = 3000)
{
    return MediaUploadJob::queued(u"job-1"_s, u"!room:example.org"_s, MediaUploadKind::image, u"ảnh.jpg"_s,
        u"image/jpeg"_s, 2048, kMade, width, height);
}

// A job brought to the stage through legal changes, with an uploaded URI once it has passed uploading.
MediaUploadJob inStage(Stage stage)
{
    const MediaUploadJob queued = photo();
    switch (stage) {
    case Stage::queued:
        return queued;
    case Stage::uploading:
        return queued.startUploading();
    case Stage::sending:
        return queued.startUploading().startSending(u"mxc://example.org/abc"_s);
    case Stage::sent:
        return inStage(Stage::sending).markSent(u"$event"_s);
    case Stage::failed:
        return queued.markFailed({MediaUploadFailureReason::network, u"timeout"_s});
    case Stage::canceled:
        return queued.cancel();
    }
    return queued;
}

// -- every stage change, through the operation that makes it --

struct ChangeCase
{
    const char* what;
    Stage from;
    Stage to;
    bool legal;
};

class StageChanges : public ::testing::TestWithParam<ChangeCase>
{
};

MediaUploadJob change(const MediaUploadJob& job, Stage to)
{
    switch (to) {
    case Stage::queued:
        return job.retry();
    case Stage::uploading:
        return job.startUploading();
    case Stage::sending:
        if (job.stage == Stage::failed)
            return job.retry();
        return job.startSending(u"mxc://example.org/abc"_s);
    case Stage::sent:
        return job.markSent(u"$event"_s);
    case Stage::failed:
        return job.markFailed({MediaUploadFailureReason::unknown, std::nullopt});
    case Stage::canceled:
        return job.cancel();
    }
    return job;
}

TEST_P(StageChanges, FollowTheTableAndRefuseEverythingElse)
{
    const ChangeCase& c = GetParam();
    EXPECT_EQ(MediaUploadTransitions::isLegal(c.from, c.to), c.legal);
    const MediaUploadJob job = inStage(c.from);
    if (c.legal) {
        EXPECT_EQ(change(job, c.to).stage, c.to);
        return;
    }
    // retry checks its own stage; every other operation names both stages.
    if (c.to == Stage::queued || (c.to == Stage::sending && c.from == Stage::failed))
        return;
    try {
        change(job, c.to);
        FAIL() << "the change was allowed";
    } catch (const MediaUploadStateError& error) {
        EXPECT_EQ(error.message(), u"Chuyển trạng thái không hợp lệ: "_s + toString(c.from) + u" → "_s + toString(c.to));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StageChanges,
    ::testing::Values(ChangeCase{"queued_uploading", Stage::queued, Stage::uploading, true},
        ChangeCase{"queued_sending", Stage::queued, Stage::sending, false},
        ChangeCase{"queued_sent", Stage::queued, Stage::sent, false},
        ChangeCase{"queued_failed", Stage::queued, Stage::failed, true},
        ChangeCase{"queued_canceled", Stage::queued, Stage::canceled, true},
        ChangeCase{"uploading_sending", Stage::uploading, Stage::sending, true},
        ChangeCase{"uploading_sent", Stage::uploading, Stage::sent, false},
        ChangeCase{"uploading_failed", Stage::uploading, Stage::failed, true},
        ChangeCase{"uploading_canceled", Stage::uploading, Stage::canceled, true},
        ChangeCase{"sending_sent", Stage::sending, Stage::sent, true},
        ChangeCase{"sending_uploading", Stage::sending, Stage::uploading, false},
        ChangeCase{"sending_failed", Stage::sending, Stage::failed, true},
        ChangeCase{"sending_canceled", Stage::sending, Stage::canceled, true},
        ChangeCase{"failed_uploading", Stage::failed, Stage::uploading, false},
        ChangeCase{"failed_failed", Stage::failed, Stage::failed, false},
        ChangeCase{"failed_canceled", Stage::failed, Stage::canceled, true},
        ChangeCase{"failed_queued", Stage::failed, Stage::queued, true},
        ChangeCase{"sent_canceled", Stage::sent, Stage::canceled, false},
        ChangeCase{"sent_failed", Stage::sent, Stage::failed, false},
        ChangeCase{"canceled_uploading", Stage::canceled, Stage::uploading, false},
        ChangeCase{"canceled_failed", Stage::canceled, Stage::failed, false}),
    test::CaseName());

// -- refused arguments --

struct ArgumentCase
{
    const char* what;
    std::function<MediaUploadJob()> make;
    const char* argument;
    const char* message;
};

class RefusedArguments : public ::testing::TestWithParam<ArgumentCase>
{
};

TEST_P(RefusedArguments, NameTheArgumentAndItsValue)
{
    const ArgumentCase& c = GetParam();
    try {
        c.make();
        FAIL() << "accepted";
    } catch (const MediaUploadArgumentError& error) {
        EXPECT_EQ(error.argument(), QString::fromUtf8(c.argument));
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedArguments,
    ::testing::Values(
        ArgumentCase{"empty_id",
            [] { return MediaUploadJob::queued({}, u"!r:x"_s, MediaUploadKind::file, u"a"_s, u"b"_s, 1, kMade, {}, {}); },
            "id", "Công việc phải có mã định danh"},
        // The id is checked before the room, which is checked before the size.
        ArgumentCase{"empty_id_and_room",
            [] { return MediaUploadJob::queued({}, {}, MediaUploadKind::file, u"a"_s, u"b"_s, -1, kMade, {}, {}); },
            "id", "Công việc phải có mã định danh"},
        ArgumentCase{"empty_room",
            [] { return MediaUploadJob::queued(u"j"_s, {}, MediaUploadKind::file, u"a"_s, u"b"_s, -1, kMade, {}, {}); },
            "roomId", "Thiếu phòng nhận tệp"},
        ArgumentCase{"negative_size",
            [] { return MediaUploadJob::queued(u"j"_s, u"!r:x"_s, MediaUploadKind::file, u"a"_s, u"b"_s, -1, kMade, {}, {}); },
            "sizeBytes", "Dung lượng tệp không thể âm"},
        ArgumentCase{"empty_uri", [] { return photo().startUploading().startSending({}); }, "uploadedUri",
            "Không thể gửi event khi chưa có địa chỉ mxc"},
        ArgumentCase{"empty_event_id", [] { return inStage(Stage::sending).markSent({}); }, "eventId",
            "Gửi thành công thì phải có mã sự kiện"}),
    test::CaseName());

TEST(MediaUploadJob, ANewJobIsQueuedInUtcWithNothingSentAndNothingTrimmed)
{
    const MediaUploadJob job = MediaUploadJob::queued(u" id "_s, u" !room "_s, MediaUploadKind::video, u" v.mp4 "_s,
        u"video/mp4"_s, 0, kMade, std::nullopt, std::nullopt, u""_s);
    EXPECT_EQ(job.id, u" id "_s);
    EXPECT_EQ(job.roomId, u" !room "_s);
    EXPECT_EQ(job.sizeBytes, 0);
    EXPECT_EQ(job.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(job.createdAt, kMade);
    EXPECT_EQ(job.stage, Stage::queued);
    EXPECT_EQ(job.progress.sentBytes, 0);
    EXPECT_EQ(job.progress.totalBytes, std::nullopt);
    EXPECT_EQ(job.attempt, 0);
    EXPECT_EQ(job.uploadMode, MediaUploadMode::autoOptimize);
    EXPECT_FALSE(job.uploadedUri || job.eventId || job.failure);
}

TEST(MediaUploadJob, ProgressMovesOnlyWhileUploading)
{
    const MediaUploadJob uploading = photo().startUploading();
    EXPECT_EQ(uploading.progress, (MediaUploadProgress{0, 2048}));
    EXPECT_EQ(uploading.withProgress({2048, 2048}).progress.sentBytes, 2048);
    try {
        inStage(Stage::sending).withProgress({1, 2});
        FAIL() << "progress was set while sending";
    } catch (const MediaUploadStateError& error) {
        EXPECT_EQ(error.message(), u"Chỉ cập nhật được tiến trình khi đang đẩy byte, hiện đang ở sending"_s);
    }
}

TEST(MediaUploadJob, RetryResumesAtSendingWhenUploadedElseStartsOver)
{
    const MediaUploadJob uploaded = inStage(Stage::uploading)
                                        .withProgress({2048, 2048})
                                        .startSending(u"mxc://example.org/abc"_s)
                                        .markFailed({MediaUploadFailureReason::network, u"timeout"_s});
    const MediaUploadJob resent = uploaded.retry();
    EXPECT_EQ(resent.stage, Stage::sending);
    EXPECT_EQ(resent.progress, (MediaUploadProgress{2048, 2048}));
    EXPECT_EQ(resent.uploadedUri, u"mxc://example.org/abc"_s);
    EXPECT_EQ(resent.attempt, 1);
    EXPECT_FALSE(resent.failure);

    const MediaUploadJob notUploaded =
        inStage(Stage::uploading).withProgress({100, 2048}).markFailed({MediaUploadFailureReason::unknown, {}});
    const MediaUploadJob again = notUploaded.retry();
    EXPECT_EQ(again.stage, Stage::queued);
    EXPECT_EQ(again.progress, MediaUploadProgress{});
    EXPECT_EQ(again.progress.totalBytes, std::nullopt);
}

TEST(MediaUploadJob, RetryIsOnlyForFailedJobs)
{
    try {
        inStage(Stage::queued).retry();
        FAIL() << "a queued job was retried";
    } catch (const MediaUploadStateError& error) {
        EXPECT_EQ(error.message(), u"Chỉ thử lại được công việc đã thất bại, hiện đang ở queued"_s);
    }
}

struct RatioCase
{
    const char* what;
    std::optional<int> width;
    std::optional<int> height;
    double ratio;
};

class SafeAspectRatio : public ::testing::TestWithParam<RatioCase>
{
};

TEST_P(SafeAspectRatio, StaysWithinItsBounds)
{
    EXPECT_DOUBLE_EQ(photo(GetParam().width, GetParam().height).safeAspectRatio(), GetParam().ratio);
}

INSTANTIATE_TEST_SUITE_P(Table, SafeAspectRatio,
    ::testing::Values(RatioCase{"landscape", 4000, 3000, 4000.0 / 3000.0}, RatioCase{"thin", 1, 20000, 0.001},
        RatioCase{"wide", 20000, 1, 10.0}, RatioCase{"zero_width", 0, 3000, 1.33},
        RatioCase{"no_height", 4000, std::nullopt, 1.33}, RatioCase{"negative", -4, 3, 1.33}),
    test::CaseName());

TEST(MediaUploadJob, PayloadHasItsFourteenKeysInOrderWithNullForWhatIsAbsent)
{
    const MediaUploadJob bare = MediaUploadJob::queued(u"j"_s, u"!r:x"_s, MediaUploadKind::file, u"tài liệu.pdf"_s,
        u"application/pdf"_s, 10, kMade, std::nullopt, std::nullopt);
    EXPECT_EQ(bare.payloadJson().dump(),
        R"({"room_id":"!r:x","kind":"file","file_name":"tài liệu.pdf","mime_type":"application/pdf","width":null,)"
        R"("height":null,"caption":null,"upload_mode":"autoOptimize","thread_root_id":null,"attempt":0,)"
        R"("uploaded_uri":null,"event_id":null,"failure_reason":null,"failure_message":null})");

    const MediaUploadJob full = MediaUploadJob::queued(u"j"_s, u"!r:x"_s, MediaUploadKind::image, u"a.heic"_s,
        u"image/heic"_s, 10, kMade, 4032, 3024, u"chú thích"_s, u"$root"_s, MediaUploadMode::original)
                                    .startUploading()
                                    .startSending(u"mxc://x/y"_s)
                                    .markFailed({MediaUploadFailureReason::tooLarge, u"M_TOO_LARGE"_s})
                                    .cancel();
    const auto payload = full.payloadJson();
    EXPECT_EQ(payload["width"], 4032);
    EXPECT_EQ(payload["caption"], "chú thích");
    EXPECT_EQ(payload["upload_mode"], "original");
    EXPECT_EQ(payload["thread_root_id"], "$root");
    EXPECT_EQ(payload["uploaded_uri"], "mxc://x/y");
    EXPECT_EQ(payload["failure_reason"], nullptr) << "cancel clears the failure";

    const auto failed = inStage(Stage::failed).payloadJson();
    EXPECT_EQ(failed["failure_reason"], "network");
    EXPECT_EQ(failed["failure_message"], "timeout");
}

TEST(MediaUploadJob, EqualityAndHashCoverTheTimeSpecAndIgnoreNothingElse)
{
    const MediaUploadJob job = photo();
    MediaUploadJob local = job;
    local.createdAt = job.createdAt.toLocalTime();
    EXPECT_NE(job, local) << "same instant, another time spec";
    MediaUploadJob retried = job;
    retried.attempt = 1;
    EXPECT_NE(job, retried);
    EXPECT_EQ(job, photo());
    EXPECT_EQ(qHash(job), qHash(photo()));
    EXPECT_NE(qHash(job), qHash(retried));
    // Progress compares by bytes only; its hash also covers the part.
    EXPECT_EQ((MediaUploadProgress{1, 2, 0, 1}), (MediaUploadProgress{1, 2, 3, 4}));
}

struct ModeCase
{
    const char* what;
    const char* stored;
    MediaUploadMode mode;
};

class StoredUploadMode : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(StoredUploadMode, ReadsItsNameElseTheDefault)
{
    EXPECT_EQ(mediaUploadModeFromStorageValue(QString::fromUtf8(GetParam().stored)), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredUploadMode,
    ::testing::Values(ModeCase{"auto", "autoOptimize", MediaUploadMode::autoOptimize},
        ModeCase{"always", "alwaysOptimize", MediaUploadMode::alwaysOptimize},
        ModeCase{"original", "original", MediaUploadMode::original},
        ModeCase{"other_case", "Original", MediaUploadMode::autoOptimize},
        ModeCase{"empty", "", MediaUploadMode::autoOptimize}),
    test::CaseName());

} // namespace
} // namespace zv
