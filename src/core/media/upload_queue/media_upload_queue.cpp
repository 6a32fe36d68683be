#include "core/media/upload_queue/media_upload_queue.h"

#include "core/media/upload_jobs/media_upload_journal.h"
#include "platform/async/timeout.h"

#include <QDebug>
#include <QScopeGuard>

#include <utility>

#ifdef ZV_TEST_CRASH_POINTS
#include <csignal>
#endif

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kSourceGone = u"Tệp đã hết hạn, hãy chọn lại"_s;

// Test builds only: the process dies here, as under kill -9, when ZV_TEST_CRASH_POINT names the point, so that
// the crash tests can stop a run between two steps no outside signal could time.
void crashPoint([[maybe_unused]] const char* name)
{
#ifdef ZV_TEST_CRASH_POINTS
    if (qgetenv("ZV_TEST_CRASH_POINT") == name)
        std::raise(SIGKILL);
#endif
}

bool retryAllowed(const MediaUploadFailure& failure)
{
    switch (failure.reason) {
    case MediaUploadFailureReason::tooLarge:
    case MediaUploadFailureReason::unsupportedType:
    case MediaUploadFailureReason::sourceUnavailable:
        return false;
    case MediaUploadFailureReason::network:
    case MediaUploadFailureReason::encryptionFailed:
    case MediaUploadFailureReason::serverRejected:
    case MediaUploadFailureReason::unknown:
        break;
    }
    return true;
}

bool hasUploadedUri(const MediaUploadJob& job)
{
    return job.uploadedUri && !job.uploadedUri->isEmpty();
}

// The failure an error that left the run stands for.
MediaUploadFailure failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaUploadRejection& rejection) {
        return rejection.failure;
    } catch (const platform::async::TimeoutError&) {
        return MediaUploadFailure{MediaUploadFailureReason::network, std::nullopt};
    } catch (...) {
    }
    return MediaUploadFailure{MediaUploadFailureReason::unknown, std::nullopt};
}

} // namespace

MediaUploadQueue::MediaUploadQueue(MediaUploadJournal& journal, UploadOperation upload, SendOperation send,
    QString userId)
    : journal_(journal)
    , upload_(std::move(upload))
    , send_(std::move(send))
    , userId_(std::move(userId))
{
}

MediaUploadQueue::~MediaUploadQueue()
{
    *alive_ = false;
}

std::shared_ptr<MediaUploadQueue> MediaUploadQueue::keepAlive()
{
    return weak_from_this().lock();
}

int MediaUploadQueue::indexOf(const QString& jobId) const
{
    for (int i = 0; i < jobs_.size(); ++i) {
        if (jobs_[i].id == jobId)
            return i;
    }
    return -1;
}

std::optional<MediaUploadJob> MediaUploadQueue::find(const QString& jobId) const
{
    const int index = indexOf(jobId);
    if (index < 0)
        return std::nullopt;
    return jobs_[index];
}

void MediaUploadQueue::replace(const MediaUploadJob& job)
{
    const int index = indexOf(job.id);
    if (index >= 0)
        jobs_[index] = job;
}

bool MediaUploadQueue::stillRunnable(const QString& jobId) const
{
    return !closed_ && !canceled_.contains(jobId) && indexOf(jobId) >= 0;
}

void MediaUploadQueue::trimTerminal()
{
    qsizetype terminal = 0;
    for (const MediaUploadJob& job : std::as_const(jobs_))
        terminal += job.isTerminal();
    for (qsizetype i = 0; i < jobs_.size() && terminal > kTerminalJobsKept;) {
        if (jobs_[i].isTerminal()) {
            jobs_.removeAt(i);
            --terminal;
        } else {
            ++i;
        }
    }
}

void MediaUploadQueue::emitSnapshot()
{
    if (closed_)
        return;
    trimTerminal();
    emit jobsChanged(jobs_);
}

void MediaUploadQueue::schedule()
{
    if (closed_ || (worker_.isValid() && !worker_.isFinished()))
        return;
    worker_ = platform::async::SharedTask<void>(work(keepAlive()));
}

QCoro::Task<void> MediaUploadQueue::work(std::shared_ptr<MediaUploadQueue> self)
{
    Q_UNUSED(self) // holds the queue while the worker runs
    while (!closed_) {
        std::optional<MediaUploadJob> next;
        for (const MediaUploadJob& job : std::as_const(jobs_)) {
            if (job.stage == MediaUploadStage::queued || job.stage == MediaUploadStage::sending) {
                next = job;
                break;
            }
        }
        if (!next)
            break;
        auto running = run(std::move(*next));
        co_await std::move(running);
    }
}

QCoro::Task<MediaUploadJournalRejection> MediaUploadQueue::enqueue(MediaUploadJob job, QByteArray bytes)
{
    if (closed_)
        co_return MediaUploadJournalRejection::queueClosed;
    if (bytes.size() != job.sizeBytes) {
        throw MediaUploadArgumentError(u"job.sizeBytes"_s,
            u"Không khớp số byte thật ("_s + QString::number(bytes.size()) + u") của công việc "_s + job.id,
            QString::number(job.sizeBytes));
    }
    const auto self = keepAlive();
    const QString id = job.id;
    enqueuing_.insert(id);
    const auto settled = qScopeGuard([this, id] { enqueuing_.remove(id); });
    auto journaling = journal_.upsert(job, userId_);
    MediaUploadJournalRejection row = co_await std::move(journaling);
    if (row != MediaUploadJournalRejection::none && row != MediaUploadJournalRejection::unavailable)
        co_return row;
    if (closed_) {
        auto removing = journal_.remove(id, userId_);
        co_await std::move(removing);
        co_return MediaUploadJournalRejection::queueClosed;
    }
    auto staging = journal_.writeBytes(id, bytes, userId_);
    MediaUploadJournalRejection staged = co_await std::move(staging);
    if (closed_) {
        auto removing = journal_.remove(id, userId_);
        co_await std::move(removing);
        co_return MediaUploadJournalRejection::queueClosed;
    }
    if (staged == MediaUploadJournalRejection::unavailable) {
        memoryBytes_.insert(id, std::move(bytes));
    } else if (staged != MediaUploadJournalRejection::none) {
        auto removing = journal_.remove(id, userId_);
        co_await std::move(removing);
        co_return staged;
    }
    if (const int index = indexOf(id); index >= 0)
        jobs_[index] = std::move(job);
    else
        jobs_.append(std::move(job));
    emitSnapshot();
    schedule();
    if (row == MediaUploadJournalRejection::unavailable || staged == MediaUploadJournalRejection::unavailable)
        co_return MediaUploadJournalRejection::unavailable;
    co_return MediaUploadJournalRejection::none;
}

QCoro::Task<std::optional<QByteArray>> MediaUploadQueue::readBytes(QString jobId)
{
    auto reading = journal_.readBytes(jobId, userId_);
    std::optional<QByteArray> staged = co_await std::move(reading);
    if (staged)
        co_return staged;
    if (const auto it = memoryBytes_.constFind(jobId); it != memoryBytes_.constEnd())
        co_return *it;
    co_return std::nullopt;
}

void MediaUploadQueue::onProgress(const QString& jobId, const MediaUploadProgress& progress)
{
    const int index = indexOf(jobId);
    if (index < 0 || jobs_[index].stage != MediaUploadStage::uploading)
        return;
    jobs_[index] = jobs_[index].withProgress(progress);
    emitSnapshot();
}

QCoro::Task<void> MediaUploadQueue::run(MediaUploadJob job)
{
    const QString id = job.id;
    if (canceled_.contains(id)) {
        auto settling = settleCanceled(id);
        co_await std::move(settling);
        co_return;
    }
    std::exception_ptr error;
    try {
        if (job.stage != MediaUploadStage::sending || !hasUploadedUri(job)) {
            auto reading = readBytes(id);
            std::optional<QByteArray> bytes = co_await std::move(reading);
            if (!stillRunnable(id))
                co_return;
            if (!bytes) {
                auto failing = fail(id, MediaUploadFailure{MediaUploadFailureReason::sourceUnavailable, kSourceGone});
                co_await std::move(failing);
                co_return;
            }
            auto starting = update(find(id)->startUploading());
            bool goOn = co_await std::move(starting);
            if (!goOn)
                co_return;
            MediaUploadTransport::Progress progress = [this, alive = alive_, id](MediaUploadProgress value) {
                if (*alive)
                    onProgress(id, value);
            };
            auto uploading = upload_(*find(id), std::move(*bytes), std::move(progress));
            QString uri = co_await std::move(uploading);
            if (!stillRunnable(id)) {
                auto stopping = stopNotRunnable(id);
                co_await std::move(stopping);
                co_return;
            }
            auto moving = update(find(id)->startSending(uri));
            goOn = co_await std::move(moving);
            if (!goOn)
                co_return;
            crashPoint("sending");
        }
        if (!stillRunnable(id)) {
            auto stopping = stopNotRunnable(id);
            co_await std::move(stopping);
            co_return;
        }
        MediaUploadJob sending = *find(id);
        MediaUploadTransport::StagedBytes staged = [this, alive = alive_, id]() {
            if (!*alive)
                return []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }();
            return readBytes(id);
        };
        sendingId_ = id;
        QString eventId;
        try {
            auto sendingEvent = send_(sending, sending.uploadedUri.value_or(QString()), std::move(staged));
            eventId = co_await std::move(sendingEvent);
        } catch (...) {
            sendingId_.reset();
            throw;
        }
        sendingId_.reset();
        crashPoint("sent");
        const int index = indexOf(id);
        memoryBytes_.remove(id);
        if (index < 0)
            co_return;
        jobs_[index] = jobs_[index].markSent(eventId);
        emitSnapshot();
        auto removing = journal_.remove(id, userId_);
        co_await std::move(removing);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        auto settling = settleError(id, error);
        co_await std::move(settling);
    }
}

QCoro::Task<bool> MediaUploadQueue::update(MediaUploadJob next)
{
    const QString id = next.id;
    if (stillRunnable(id)) {
        replace(next);
        emitSnapshot();
        auto writing = journal_.upsert(next, userId_);
        co_await std::move(writing);
        if (stillRunnable(id))
            co_return true;
    }
    auto stopping = stopNotRunnable(id);
    co_await std::move(stopping);
    co_return false;
}

QCoro::Task<void> MediaUploadQueue::stopNotRunnable(QString jobId)
{
    if (closed_ && !canceled_.contains(jobId))
        co_return; // the row and the staged bytes stay for the next restore
    auto settling = settleCanceled(jobId);
    co_await std::move(settling);
}

QCoro::Task<void> MediaUploadQueue::settleCanceled(QString jobId)
{
    const int index = indexOf(jobId);
    if (index >= 0 && !jobs_[index].isTerminal()) {
        jobs_[index] = jobs_[index].cancel();
        emitSnapshot();
    }
    memoryBytes_.remove(jobId);
    auto removing = journal_.remove(jobId, userId_);
    co_await std::move(removing);
}

QCoro::Task<void> MediaUploadQueue::fail(QString jobId, MediaUploadFailure failure)
{
    if (canceled_.contains(jobId) || closed_) {
        auto stopping = stopNotRunnable(jobId);
        co_await std::move(stopping);
        co_return;
    }
    const int index = indexOf(jobId);
    if (index < 0 || jobs_[index].isTerminal() || jobs_[index].stage == MediaUploadStage::failed)
        co_return;
    const MediaUploadStage before = jobs_[index].stage;
    MediaUploadJob failed = jobs_[index].markFailed(failure);
    jobs_[index] = failed;
    emitSnapshot();
    // Journaled as failed, so that it can still be retried after a restart.
    auto writing = journal_.upsert(failed, userId_);
    co_await std::move(writing);
    if (canceled_.contains(jobId)) {
        auto settling = settleCanceled(jobId);
        co_await std::move(settling);
        co_return;
    }
    qDebug().noquote() << u"⚠️ [MediaUploadQueue] "_s + jobId + u" hỏng ở "_s + toString(before) + u": "_s
            + toString(failure.reason);
}

QCoro::Task<void> MediaUploadQueue::settleError(QString jobId, std::exception_ptr error)
{
    if (canceled_.contains(jobId) || closed_) {
        auto stopping = stopNotRunnable(jobId);
        co_await std::move(stopping);
        co_return;
    }
    auto failing = fail(jobId, failureOf(error));
    co_await std::move(failing);
}

QCoro::Task<void> MediaUploadQueue::cancel(QString jobId)
{
    const int index = indexOf(jobId);
    if (closed_ || index < 0 || jobs_[index].isTerminal() || sendingId_ == jobId)
        co_return;
    const auto self = keepAlive();
    canceled_.insert(jobId);
    jobs_[index] = jobs_[index].cancel();
    emitSnapshot();
    auto settling = settleCanceled(jobId);
    co_await std::move(settling);
}

QCoro::Task<void> MediaUploadQueue::retry(QString jobId)
{
    const std::optional<MediaUploadJob> job = find(jobId);
    if (closed_ || !job || job->stage != MediaUploadStage::failed || sendingId_ == jobId)
        co_return;
    if (job->failure && !retryAllowed(*job->failure))
        co_return;
    const auto self = keepAlive();
    canceled_.remove(jobId);
    auto updating = update(job->retry());
    co_await std::move(updating);
    schedule();
}

QCoro::Task<void> MediaUploadQueue::restore()
{
    if (closed_)
        co_return;
    const auto self = keepAlive();
    auto loading = journal_.loadResumable(userId_);
    QList<MediaUploadJob> loaded = co_await std::move(loading);
    if (closed_)
        co_return;
    for (MediaUploadJob& job : loaded) {
        if (indexOf(job.id) < 0 && !enqueuing_.contains(job.id))
            jobs_.append(std::move(job));
    }
    emitSnapshot();
    schedule();
}

QCoro::Task<void> MediaUploadQueue::dispose()
{
    if (closed_)
        co_return;
    const auto self = keepAlive();
    closed_ = true;
    if (worker_.isValid() && !worker_.isFinished())
        co_await worker_;
    jobs_.clear();
    canceled_.clear();
    memoryBytes_.clear();
    sendingId_.reset();
    emit closed();
}

} // namespace zv
