#pragma once

#include "core/media/upload_jobs/media_upload_job.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "core/media/upload_transport/media_upload_transport.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// One account's first-in first-out queue of upload jobs with a single worker.
class MediaUploadQueue
{
public:
    using UploadOperation =
        std::function<QCoro::Task<QString>(MediaUploadJob job, QByteArray bytes, MediaUploadTransport::Progress)>;
    // The staged bytes let the transport prepare a job again whose prepared bytes are gone from memory.
    using SendOperation = std::function<QCoro::Task<QString>(MediaUploadJob job, QString uri,
        MediaUploadTransport::StagedBytes stagedBytes)>;

    virtual ~MediaUploadQueue() = default;

    virtual QString userId() const = 0;
    // Reloads the account's resumable jobs (younger than 7 days) from the journal and starts the worker.
    virtual QCoro::Task<void> restore() = 0;
    // Closes the queue: later calls are refused and its change stream ends.
    virtual QCoro::Task<void> dispose() = 0;
};

// How the upload pipeline is built: the room service asks it for a transport over its room resolver and a
// queue per signed-in account. Without one installed the room service has no upload queue.
struct MediaUploadPipeline
{
    MediaUploadJournal* journal = nullptr;
    std::function<std::shared_ptr<MediaUploadTransport>(MediaUploadTransport::RoomResolver resolver)> makeTransport;
    std::function<std::shared_ptr<MediaUploadQueue>(MediaUploadJournal& journal,
        MediaUploadQueue::UploadOperation upload, MediaUploadQueue::SendOperation send, QString userId)>
        makeQueue;
};

} // namespace zv
