#pragma once

#include "core/media/upload_jobs/media_upload_job.h"
#include "core/media/upload_jobs/media_upload_journal.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// A room as the upload pipeline sees it: whether its events (and so its attachments) are encrypted, and the
// three things a queued upload does with it. The room service builds one per upload and per send of a job.
struct MediaUploadRoomPort
{
    // The room has an encryption algorithm and the client's end-to-end account is ready: exactly when the
    // client encrypts the room's events.
    bool encrypted = false;
    // Uploads the bytes to the content repository; the mxc URI of the new content.
    std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName, QString contentType)> upload;
    // Sends an m.room.message with this content (no local echo); the new event's id, none when there is none.
    std::function<QCoro::Task<std::optional<QString>>(nlohmann::ordered_json content)> send;
    // Makes sure every device of the room's members can decrypt the next event; never fails.
    std::function<QCoro::Task<void>()> prepareKeys;
};

// Uploads and sends the jobs of a queue through the room resolver, resolving the room again for each upload
// and each send. A resolver answering none fails the job as refused by the server ("room_unavailable").
class MediaUploadTransport
{
public:
    using RoomResolver = std::function<std::optional<MediaUploadRoomPort>(const QString& roomId)>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    virtual ~MediaUploadTransport() = default;

    // The uploaded content's mxc URI.
    virtual QCoro::Task<QString> upload(MediaUploadJob job, QByteArray bytes, Progress progress) = 0;
    // The event id of the message sent for the uploaded content; none when the server gave none.
    virtual QCoro::Task<std::optional<QString>> send(MediaUploadJob job, QString uploadedUri) = 0;
    // Drops the per-job preflight and encryption results.
    virtual void dispose() = 0;
};

// One account's first-in first-out queue of upload jobs with a single worker.
class MediaUploadQueue
{
public:
    using UploadOperation =
        std::function<QCoro::Task<QString>(MediaUploadJob job, QByteArray bytes, MediaUploadTransport::Progress)>;
    using SendOperation = std::function<QCoro::Task<std::optional<QString>>(MediaUploadJob job, QString uri)>;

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
