#pragma once

#include "core/media/upload_jobs/media_upload_job.h"
#include "core/media/upload_transport/media_upload_transport.h"
#include "platform/async/shared_task.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class MediaUploadJournal;

// One signed-in account's first-in first-out queue of media upload jobs. enqueue journals a job and seals its
// bytes into the journal's staging file; a single worker then carries one job at a time through reading its
// bytes back, uploading them and sending the room event (both through the operations it was made with, the
// transport's in the app), so at most one upload or send of the account is in flight. Every change of the job
// list is broadcast as a fresh snapshot (jobsChanged); sent and canceled jobs stay listed until 20 newer ones
// have ended. Jobs survive a restart through the journal and come back with restore.
//
// cancel drops a job that is not being sent (its row and staged bytes too); an upload already running is not
// aborted, its result is thrown away. retry puts back a failed job whose reason allows it: at sending when its
// bytes were uploaded, else at queued.
//
// Lifecycle: open from construction, closed by dispose, never reopened (the room service makes a new queue).
// dispose lets the job under way stop quietly at its next wait, keeping its journal row and staged bytes for
// the next restore; only an event send already answered still completes (the row then goes). Made with
// std::make_shared, the queue keeps itself alive while its worker or dispose runs. Main thread only; state is
// touched only between asynchronous waits.
class MediaUploadQueue : public QObject, public std::enable_shared_from_this<MediaUploadQueue>
{
    Q_OBJECT

public:
    using UploadOperation =
        std::function<QCoro::Task<QString>(MediaUploadJob job, QByteArray bytes, MediaUploadTransport::Progress)>;
    // The staged bytes let the send prepare a job again whose prepared bytes are gone from memory.
    using SendOperation = std::function<QCoro::Task<QString>(MediaUploadJob job, QString uri,
        MediaUploadTransport::StagedBytes stagedBytes)>;

    static constexpr int kTerminalJobsKept = 20;

    // userId is the account every journal call names; it must not be blank.
    MediaUploadQueue(MediaUploadJournal& journal, UploadOperation upload, SendOperation send, QString userId);
    ~MediaUploadQueue() override;

    QString userId() const { return userId_; }
    bool isClosed() const { return closed_; }

    // Admits a job with exactly its sizeBytes of bytes (else MediaUploadArgumentError on "job.sizeBytes",
    // nothing journaled). none; unavailable when the journal could not keep the job or its bytes (it then runs
    // from memory and does not survive a restart); tooLarge, tooManyJobs or storageFull, with nothing kept;
    // queueClosed once disposed. Callers give every job a fresh id.
    QCoro::Task<MediaUploadJournalRejection> enqueue(MediaUploadJob job, QByteArray bytes);
    QCoro::Task<void> cancel(QString jobId);
    QCoro::Task<void> retry(QString jobId);
    // Appends the account's resumable jobs from the journal (oldest first, none twice) and starts the worker.
    QCoro::Task<void> restore();
    // Closes the queue once the job under way has stopped; the job list is emptied and closed() emitted.
    QCoro::Task<void> dispose();

    QList<MediaUploadJob> snapshot() const { return jobs_; }

signals:
    // A copy of the job list after each change; only while the queue is open.
    void jobsChanged(const QList<zv::MediaUploadJob>& jobs);
    // The snapshot stream has ended: the queue was disposed.
    void closed();

private:
    // Who keeps the queue alive while a coroutine of its own runs: itself when owned by a shared_ptr.
    std::shared_ptr<MediaUploadQueue> keepAlive();
    int indexOf(const QString& jobId) const;
    std::optional<MediaUploadJob> find(const QString& jobId) const;
    void replace(const MediaUploadJob& job);
    bool stillRunnable(const QString& jobId) const;
    // After a wait that left the job not runnable: canceled when it was canceled (or the queue is open), else
    // (the queue closed) nothing, so that its row and bytes stay for the next restore.
    QCoro::Task<void> stopNotRunnable(QString jobId);
    void emitSnapshot();
    void trimTerminal();
    void schedule();
    QCoro::Task<void> work(std::shared_ptr<MediaUploadQueue> self);
    QCoro::Task<void> run(MediaUploadJob job);
    // The job's bytes: the staged file, else those held in memory.
    QCoro::Task<std::optional<QByteArray>> readBytes(QString jobId);
    QCoro::Task<bool> update(MediaUploadJob next);
    QCoro::Task<void> settleCanceled(QString jobId);
    QCoro::Task<void> fail(QString jobId, MediaUploadFailure failure);
    // A failure of the job's run: canceled, quiet (closed) or failed by its classified reason.
    QCoro::Task<void> settleError(QString jobId, std::exception_ptr error);
    void onProgress(const QString& jobId, const MediaUploadProgress& progress);

    MediaUploadJournal& journal_;
    UploadOperation upload_;
    SendOperation send_;
    QString userId_;
    QList<MediaUploadJob> jobs_;
    QSet<QString> canceled_;
    // Jobs whose row is written but whose bytes may still be on their way to the journal: a restore that
    // runs meanwhile leaves them to enqueue, which lists them once their bytes are staged.
    QSet<QString> enqueuing_;
    QHash<QString, QByteArray> memoryBytes_;
    std::optional<QString> sendingId_;
    // The running worker; dispose waits for it.
    platform::async::SharedTask<void> worker_;
    bool closed_ = false;
    // False once the queue object is gone, for callbacks that outlive it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
