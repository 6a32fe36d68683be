#pragma once

#include "core/media/upload_jobs/media_upload_job.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace zv {

// The signed-in account's media upload queue as the conversation uses it: the jobs as a snapshot plus each
// later snapshot, admitting a job with its bytes, and the user's cancel and retry. The application puts the
// room service's queue behind it; the queue itself decides what it refuses (a terminal job, the job whose
// event is being sent, a retry its failure does not allow). Main thread only.
class MediaUploadQueuePort : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The account the queue was made for.
    virtual QString userId() const = 0;
    // The jobs now, in the queue's order.
    virtual std::vector<MediaUploadJob> snapshot() const = 0;
    // Hands a job and exactly its sizeBytes bytes to the queue; how the queue answered.
    virtual QCoro::Task<MediaUploadJournalRejection> enqueue(MediaUploadJob job, QByteArray bytes) = 0;
    virtual QCoro::Task<void> cancel(QString jobId) = 0;
    virtual QCoro::Task<void> retry(QString jobId) = 0;

signals:
    // Every change of the job list, as a fresh snapshot.
    void jobsChanged(const std::vector<zv::MediaUploadJob>& jobs);
    // The queue closed (account switch or sign-out): no more snapshots come.
    void closed();
};

// The current account's queue, asked again after the old one closed; null while there is none.
using MediaUploadQueueLookup = std::function<std::shared_ptr<MediaUploadQueuePort>()>;

} // namespace zv
