// The upload queue over the real journal (SQLite files, keys in the real keyring) and a scripted transport
// whose uploads and sends the test holds, fails or lets through: the order jobs run in, cancels at each stage,
// which failures a retry takes back and from where, the terminal jobs kept, restore after a restart and
// disposal that keeps the job under way for the next restore.
#include "core/media/upload_queue/media_upload_queue.h"
#include "tests/core/media/upload_jobs/journal_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/wait_until.h"

#include "platform/async/timeout.h"

#include <QCoro/QCoroTimer>

#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;
using Rejection = MediaUploadJournalRejection;
using Stage = MediaUploadStage;
using Reason = MediaUploadFailureReason;

// Uploads and sends as the test scripts them: every call is recorded; a held job waits until released; a
// scripted error is thrown once.
struct ScriptedTransport
{
    QStringList calls;               // "upload:<id>", "send:<id>"
    QHash<QString, QByteArray> uploaded; // bytes each upload received
    QSet<QString> holdUpload;
    QSet<QString> holdSend;
    QHash<QString, std::exception_ptr> failUpload;
    QHash<QString, std::exception_ptr> failSend;
    QHash<QString, int> stagedReadBySend; // size the send read back through the staged bytes, -1 for none

    static QCoro::Task<void> waitWhileHeld(const QSet<QString>* held, QString id)
    {
        while (held->contains(id))
            co_await QCoro::sleepFor(5ms);
    }

    MediaUploadQueue::UploadOperation upload()
    {
        return [this](MediaUploadJob job, QByteArray bytes, MediaUploadTransport::Progress progress)
                   -> QCoro::Task<QString> {
            calls.append(u"upload:"_s + job.id);
            progress(MediaUploadProgress{0, std::nullopt, 0, 1});
            co_await waitWhileHeld(&holdUpload, job.id);
            if (auto error = failUpload.take(job.id))
                std::rethrow_exception(error);
            uploaded.insert(job.id, bytes);
            progress(MediaUploadProgress{job.sizeBytes, job.sizeBytes, 0, 1});
            co_return u"mxc://test/"_s + job.id;
        };
    }

    MediaUploadQueue::SendOperation send()
    {
        return [this](MediaUploadJob job, QString uri, MediaUploadTransport::StagedBytes staged)
                   -> QCoro::Task<QString> {
            calls.append(u"send:"_s + job.id);
            EXPECT_EQ(uri, u"mxc://test/"_s + job.id);
            std::optional<QByteArray> bytes = co_await staged();
            stagedReadBySend.insert(job.id, bytes ? int(bytes->size()) : -1);
            co_await waitWhileHeld(&holdSend, job.id);
            if (auto error = failSend.take(job.id))
                std::rethrow_exception(error);
            co_return u"$"_s + job.id;
        };
    }
};

std::exception_ptr rejection(Reason reason, std::optional<QString> message = std::nullopt)
{
    return std::make_exception_ptr(MediaUploadRejection(MediaUploadFailure{reason, std::move(message)}));
}

class MediaUploadQueueTest : public test::JournalFixture
{
protected:
    void TearDown() override
    {
        for (const auto& queue : queues_)
            runTask(queue->dispose(), 60s);
        queues_.clear();
        test::JournalFixture::TearDown();
    }

    // A queue of alice's over the fixture's journal, with its snapshots recorded.
    std::shared_ptr<MediaUploadQueue> makeQueue(MediaUploadJournal* journal = nullptr)
    {
        if (!journal)
            journal = &this->journal();
        auto queue = std::make_shared<MediaUploadQueue>(*journal, transport_.upload(), transport_.send(), alice_);
        QObject::connect(queue.get(), &MediaUploadQueue::jobsChanged, queue.get(),
            [this](const QList<MediaUploadJob>& jobs) { snapshots_.append(jobs); });
        queues_.append(queue);
        return queue;
    }

    static QByteArray bytesOf(const QString& id, int size = 64)
    {
        QByteArray bytes = id.toUtf8().repeated(size);
        bytes.truncate(size);
        return bytes;
    }

    Rejection enqueue(MediaUploadQueue& queue, const QString& id, int size = 64)
    {
        return runTask(queue.enqueue(job(id, size), bytesOf(id, size)), 60s);
    }

    static std::optional<MediaUploadJob> jobIn(const MediaUploadQueue& queue, const QString& id)
    {
        for (const MediaUploadJob& job : queue.snapshot()) {
            if (job.id == id)
                return job;
        }
        return std::nullopt;
    }

    static bool stageIs(const MediaUploadQueue& queue, const QString& id, Stage stage)
    {
        const auto job = jobIn(queue, id);
        return job && job->stage == stage;
    }

    static QStringList idsOf(const QList<MediaUploadJob>& jobs)
    {
        QStringList ids;
        for (const MediaUploadJob& job : jobs)
            ids.append(job.id);
        return ids;
    }

    // The stages one job went through, in the order the snapshots showed them, without repeats.
    QList<Stage> stagesSeen(const QString& id) const
    {
        QList<Stage> stages;
        for (const auto& snapshot : snapshots_) {
            for (const MediaUploadJob& job : snapshot) {
                if (job.id == id && (stages.isEmpty() || stages.last() != job.stage))
                    stages.append(job.stage);
            }
        }
        return stages;
    }

    ScriptedTransport transport_;
    QList<QList<MediaUploadJob>> snapshots_;
    QList<std::shared_ptr<MediaUploadQueue>> queues_;
};

TEST_F(MediaUploadQueueTest, RunsJobsOneAfterTheOtherInEnqueueOrderAndLeavesNothingOnDisk)
{
    auto queue = makeQueue();
    transport_.holdUpload.insert(u"first"_s);
    ASSERT_EQ(enqueue(*queue, u"first"_s, 100), Rejection::none);
    ASSERT_EQ(enqueue(*queue, u"second"_s, 50), Rejection::none);
    // While the first uploads, the second waits with its row and sealed bytes journaled.
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"first"_s, Stage::uploading); }));
    EXPECT_TRUE(stageIs(*queue, u"second"_s, Stage::queued));
    EXPECT_EQ(rowIds(alice_), QStringList({u"first"_s, u"second"_s}));
    EXPECT_EQ(stagedFiles(alice_).size(), 2);
    transport_.holdUpload.clear();

    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"second"_s, Stage::sent); }));
    EXPECT_EQ(transport_.calls,
        QStringList({u"upload:first"_s, u"send:first"_s, u"upload:second"_s, u"send:second"_s}));
    EXPECT_EQ(transport_.uploaded.value(u"first"_s), bytesOf(u"first"_s, 100));
    EXPECT_EQ(transport_.uploaded.value(u"second"_s), bytesOf(u"second"_s, 50));
    const auto first = jobIn(*queue, u"first"_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->eventId, u"$first"_s);
    EXPECT_EQ(first->uploadedUri, u"mxc://test/first"_s);
    EXPECT_EQ(first->progress, (MediaUploadProgress{100, 100, 0, 1}));
    EXPECT_EQ(stagesSeen(u"first"_s), QList<Stage>({Stage::queued, Stage::uploading, Stage::sending, Stage::sent}));
    EXPECT_TRUE(waitUntil([&] { return rowIds(alice_).isEmpty() && stagedFiles(alice_).isEmpty(); }));
}

TEST_F(MediaUploadQueueTest, RefusesAWrongByteCountAndAnythingAfterDispose)
{
    auto queue = makeQueue();
    try {
        runTask(queue->enqueue(job(u"short"_s, 11), QByteArray(10, 'x')));
        ADD_FAILURE() << "a job of 11 bytes was admitted with 10";
    } catch (const MediaUploadArgumentError& error) {
        EXPECT_EQ(error.argument(), u"job.sizeBytes"_s);
        EXPECT_EQ(error.message(), u"Không khớp số byte thật (10) của công việc short"_s);
        EXPECT_EQ(error.value(), u"11"_s);
    }
    EXPECT_FALSE(QFile::exists(journal().databasePath())); // nothing was journaled

    QSignalSpy ended(queue.get(), &MediaUploadQueue::closed);
    runTask(queue->dispose());
    EXPECT_EQ(ended.size(), 1);
    runTask(queue->dispose()); // a second dispose does nothing
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(enqueue(*queue, u"late"_s), Rejection::queueClosed);
    EXPECT_FALSE(QFile::exists(journal().databasePath())); // nothing was journaled
    EXPECT_TRUE(snapshots_.isEmpty());
    EXPECT_TRUE(transport_.calls.isEmpty());
}

TEST_F(MediaUploadQueueTest, CancelDropsAQueuedOrUploadingJobButNotTheOneBeingSent)
{
    auto queue = makeQueue();
    transport_.holdUpload.insert(u"uploading"_s);
    transport_.holdSend.insert(u"sending"_s);
    ASSERT_EQ(enqueue(*queue, u"uploading"_s), Rejection::none);
    ASSERT_EQ(enqueue(*queue, u"waiting"_s), Rejection::none);
    ASSERT_EQ(enqueue(*queue, u"sending"_s), Rejection::none);
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"uploading"_s, Stage::uploading); }));

    // A queued job goes at once, row and bytes with it, and is never uploaded.
    runTask(queue->cancel(u"waiting"_s));
    EXPECT_TRUE(stageIs(*queue, u"waiting"_s, Stage::canceled));
    EXPECT_FALSE(rowIds(alice_).contains(u"waiting"_s));
    // The job uploading is canceled at once; its upload ends later and is thrown away.
    runTask(queue->cancel(u"uploading"_s));
    EXPECT_TRUE(stageIs(*queue, u"uploading"_s, Stage::canceled));
    EXPECT_FALSE(rowIds(alice_).contains(u"uploading"_s));
    transport_.holdUpload.clear();

    // The job whose event is being sent cannot be canceled: it is sent.
    ASSERT_TRUE(waitUntil([&] { return transport_.calls.contains(u"send:sending"_s); }));
    runTask(queue->cancel(u"sending"_s));
    EXPECT_TRUE(stageIs(*queue, u"sending"_s, Stage::sending));
    transport_.holdSend.clear();
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"sending"_s, Stage::sent); }));

    EXPECT_EQ(transport_.calls, QStringList({u"upload:uploading"_s, u"upload:sending"_s, u"send:sending"_s}));
    EXPECT_TRUE(stageIs(*queue, u"uploading"_s, Stage::canceled));
    EXPECT_TRUE(waitUntil([&] { return rowIds(alice_).isEmpty() && stagedFiles(alice_).isEmpty(); }));
    // Canceling a terminal job changes nothing.
    const int before = int(snapshots_.size());
    runTask(queue->cancel(u"sending"_s));
    runTask(queue->cancel(u"no-such-job"_s));
    EXPECT_EQ(snapshots_.size(), before);
}

struct RetryCase
{
    const char* what;
    bool duringSend;
    std::function<std::exception_ptr()> error;
    MediaUploadFailure failure; // what the job holds
    bool retried;
    // The calls after the retry.
    QStringList again;
};

void PrintTo(const RetryCase& c, std::ostream* out)
{
    *out << c.what;
}

class RetryByReason : public MediaUploadQueueTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(RetryByReason, TakesBackOnlyWhatTheReasonAllowsFromWhereItFailed)
{
    const RetryCase& c = GetParam();
    auto queue = makeQueue();
    if (c.duringSend)
        transport_.failSend.insert(u"job"_s, c.error());
    else
        transport_.failUpload.insert(u"job"_s, c.error());
    ASSERT_EQ(enqueue(*queue, u"job"_s), Rejection::none);
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"job"_s, Stage::failed); }));
    const auto failed = jobIn(*queue, u"job"_s);
    EXPECT_EQ(failed->failure, c.failure);
    // The failed job stays journaled (for a retry after a restart) with its bytes.
    EXPECT_EQ(rowIds(alice_), QStringList({u"job"_s}));
    EXPECT_EQ(stagedFiles(alice_).size(), 1);

    transport_.calls.clear();
    runTask(queue->retry(u"job"_s));
    if (!c.retried) {
        EXPECT_TRUE(stageIs(*queue, u"job"_s, Stage::failed));
        EXPECT_EQ(jobIn(*queue, u"job"_s)->attempt, 0);
        EXPECT_TRUE(transport_.calls.isEmpty());
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"job"_s, Stage::sent); }));
    EXPECT_EQ(jobIn(*queue, u"job"_s)->attempt, 1);
    EXPECT_EQ(transport_.calls, c.again);
    EXPECT_TRUE(waitUntil([&] { return rowIds(alice_).isEmpty(); }));
}

INSTANTIATE_TEST_SUITE_P(Table, RetryByReason,
    ::testing::Values(
        RetryCase{"network_upload", false, [] { return rejection(Reason::network, u"timeout"_s); },
            {Reason::network, u"timeout"_s}, true, {u"upload:job"_s, u"send:job"_s}},
        RetryCase{"network_send_resumes_at_sending", true, [] { return rejection(Reason::network); },
            {Reason::network, std::nullopt}, true, {u"send:job"_s}},
        RetryCase{"server_rejected", false, [] { return rejection(Reason::serverRejected, u"M_FORBIDDEN (403)"_s); },
            {Reason::serverRejected, u"M_FORBIDDEN (403)"_s}, true, {u"upload:job"_s, u"send:job"_s}},
        RetryCase{"encryption_failed", false, [] { return rejection(Reason::encryptionFailed); },
            {Reason::encryptionFailed, std::nullopt}, true, {u"upload:job"_s, u"send:job"_s}},
        RetryCase{"a_time_out_is_network",
            true, [] { return std::make_exception_ptr(platform::async::TimeoutError(1s)); },
            {Reason::network, std::nullopt}, true, {u"send:job"_s}},
        RetryCase{"anything_else_is_unknown", false,
            [] { return std::make_exception_ptr(std::runtime_error("boom")); }, {Reason::unknown, std::nullopt},
            true, {u"upload:job"_s, u"send:job"_s}},
        RetryCase{"too_large", false, [] { return rejection(Reason::tooLarge, u"M_TOO_LARGE"_s); },
            {Reason::tooLarge, u"M_TOO_LARGE"_s}, false, {}},
        RetryCase{"unsupported_type", false, [] { return rejection(Reason::unsupportedType); },
            {Reason::unsupportedType, std::nullopt}, false, {}},
        RetryCase{"source_unavailable", true, [] { return rejection(Reason::sourceUnavailable); },
            {Reason::sourceUnavailable, std::nullopt}, false, {}}),
    test::CaseName());

TEST_F(MediaUploadQueueTest, AJobWhoseStagedBytesAreGoneFailsForGood)
{
    auto queue = makeQueue();
    transport_.holdUpload.insert(u"blocker"_s);
    ASSERT_EQ(enqueue(*queue, u"blocker"_s), Rejection::none);
    ASSERT_EQ(enqueue(*queue, u"gone"_s), Rejection::none);
    ASSERT_TRUE(QFile::remove(journal().stagedDirectoryOf(alice_) + u'/' + MediaUploadJournal::stagedFileNameOf(u"gone"_s)));
    transport_.holdUpload.clear();

    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"gone"_s, Stage::failed); }));
    EXPECT_EQ(jobIn(*queue, u"gone"_s)->failure,
        (MediaUploadFailure{Reason::sourceUnavailable, u"Tệp đã hết hạn, hãy chọn lại"_s}));
    runTask(queue->retry(u"gone"_s));
    EXPECT_TRUE(stageIs(*queue, u"gone"_s, Stage::failed));
    EXPECT_FALSE(transport_.calls.contains(u"upload:gone"_s));
}

TEST_F(MediaUploadQueueTest, KeepsTheLastTwentyEndedJobsAndEveryOpenOne)
{
    auto queue = makeQueue();
    transport_.failUpload.insert(u"failed"_s, rejection(Reason::tooLarge));
    ASSERT_EQ(enqueue(*queue, u"failed"_s), Rejection::none);
    QStringList sent;
    for (int i = 0; i < 25; ++i) {
        sent.append(u"job-%1"_s.arg(i, 2, 10, QChar(u'0')));
        ASSERT_EQ(enqueue(*queue, sent.last(), 8), Rejection::none);
    }
    transport_.holdUpload.insert(u"open"_s);
    ASSERT_EQ(enqueue(*queue, u"open"_s, 8), Rejection::none);
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"open"_s, Stage::uploading); }, 60s));

    // The five earliest sent jobs are gone; the failed one, older than all of them, stays.
    EXPECT_EQ(idsOf(queue->snapshot()), QStringList({u"failed"_s}) + sent.mid(5) + QStringList({u"open"_s}));
    EXPECT_EQ(idsOf(snapshots_.last()), idsOf(queue->snapshot()));
    transport_.holdUpload.clear();
}

TEST_F(MediaUploadQueueTest, RestoreAddsTheJournaledJobsOnceAndRetriesFailedOnesOnlyWhenAsked)
{
    // A previous run left a queued job and a job that failed after its upload.
    stage(job(u"queued"_s, 64), bytesOf(u"queued"_s), alice_);
    const MediaUploadJob failed = job(u"failed"_s, 64).startUploading().startSending(u"mxc://test/failed"_s)
        .markFailed({Reason::network, u"socket"_s});
    stage(failed, bytesOf(u"failed"_s), alice_);
    restart();

    auto queue = makeQueue();
    transport_.holdUpload.insert(u"queued"_s);
    runTask(queue->restore());
    runTask(queue->restore());
    EXPECT_EQ(idsOf(queue->snapshot()), QStringList({u"queued"_s, u"failed"_s}));
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"queued"_s, Stage::uploading); }));
    transport_.holdUpload.clear();
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"queued"_s, Stage::sent); }));
    EXPECT_TRUE(stageIs(*queue, u"failed"_s, Stage::failed));
    EXPECT_EQ(transport_.calls, QStringList({u"upload:queued"_s, u"send:queued"_s}));

    // The failed job resumes at sending with its uploaded content; its staged bytes are still there for a send
    // that has to prepare it again.
    runTask(queue->retry(u"failed"_s));
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"failed"_s, Stage::sent); }));
    EXPECT_EQ(transport_.calls.last(), u"send:failed"_s);
    EXPECT_FALSE(transport_.calls.contains(u"upload:failed"_s));
    EXPECT_EQ(transport_.stagedReadBySend.value(u"failed"_s), 64);
    EXPECT_TRUE(waitUntil([&] { return rowIds(alice_).isEmpty() && stagedFiles(alice_).isEmpty(); }));
}

TEST_F(MediaUploadQueueTest, ARestoreWhileAJobIsBeingStagedListsAndSendsItOnce)
{
    // The first queue of an account restores while the screen already hands it a file: the restore finds the
    // new job's row before its bytes are staged.
    auto queue = makeQueue();
    const int size = 16 * 1024 * 1024;
    bool enqueued = false;
    auto enqueuing = [&]() -> QCoro::Task<void> {
        EXPECT_EQ(co_await queue->enqueue(job(u"fresh"_s, size), bytesOf(u"fresh"_s, size)), Rejection::none);
        enqueued = true;
    }();
    ASSERT_TRUE(waitUntil([&] { return rowIds(alice_).contains(u"fresh"_s); }));
    ASSERT_FALSE(enqueued) << "the bytes were staged before the restore could look";
    runTask(queue->restore(), 60s);
    ASSERT_TRUE(waitUntil([&] { return enqueued; }, 60s));

    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"fresh"_s, Stage::sent); }, 60s));
    EXPECT_EQ(idsOf(queue->snapshot()), QStringList({u"fresh"_s}));
    EXPECT_EQ(transport_.calls, QStringList({u"upload:fresh"_s, u"send:fresh"_s}));
    EXPECT_EQ(transport_.uploaded.value(u"fresh"_s).size(), size);
}

TEST_F(MediaUploadQueueTest, DisposeLetsTheJobUnderWayStopAndTheNextQueueFinishIt)
{
    auto queue = makeQueue();
    transport_.holdUpload.insert(u"under-way"_s);
    ASSERT_EQ(enqueue(*queue, u"under-way"_s), Rejection::none);
    ASSERT_EQ(enqueue(*queue, u"waiting"_s), Rejection::none);
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"under-way"_s, Stage::uploading); }));

    // dispose waits for the upload under way; its result is dropped, its row and staged bytes stay.
    QSignalSpy ended(queue.get(), &MediaUploadQueue::closed);
    bool disposed = false;
    auto disposing = [&]() -> QCoro::Task<void> {
        co_await queue->dispose();
        disposed = true;
    }();
    EXPECT_FALSE(disposed);
    transport_.holdUpload.clear();
    ASSERT_TRUE(waitUntil([&] { return disposed; }));
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(queue->snapshot().isEmpty());
    EXPECT_EQ(transport_.calls, QStringList({u"upload:under-way"_s}));
    EXPECT_EQ(rowIds(alice_), QStringList({u"under-way"_s, u"waiting"_s}));
    EXPECT_EQ(stagedFiles(alice_).size(), 2);

    // The next start restores both and sends each once.
    restart();
    auto next = makeQueue();
    runTask(next->restore());
    ASSERT_TRUE(waitUntil([&] { return stageIs(*next, u"waiting"_s, Stage::sent); }));
    EXPECT_TRUE(stageIs(*next, u"under-way"_s, Stage::sent));
    EXPECT_EQ(transport_.calls.count(u"send:under-way"_s), 1);
    EXPECT_EQ(transport_.calls.count(u"send:waiting"_s), 1);
    EXPECT_TRUE(waitUntil([&] { return rowIds(alice_).isEmpty() && stagedFiles(alice_).isEmpty(); }));
}

TEST_F(MediaUploadQueueTest, RunsFromMemoryWhenTheJournalIsUnavailable)
{
    // The documents "folder" is a file: the database cannot open.
    QFile blocker(folder_.filePath(u"not-a-folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MediaUploadJournal broken(MediaUploadJournal::Setup{.documentsDirectory = blocker.fileName(), .vault = vault_.get(), .clock = {}});
    auto queue = makeQueue(&broken);
    ASSERT_EQ(enqueue(*queue, u"memory"_s), Rejection::unavailable);
    ASSERT_TRUE(waitUntil([&] { return stageIs(*queue, u"memory"_s, Stage::sent); }));
    EXPECT_EQ(transport_.uploaded.value(u"memory"_s), bytesOf(u"memory"_s));
    runTask(queue->dispose());
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({u"not-a-folder"_s}));
}

} // namespace
} // namespace zv
