#pragma once

#include "core/media/upload_jobs/media_upload_mode.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>

namespace zv {

// What an attachment is: decides the message type of the sent event and whether a picture may be re-encoded.
enum class MediaUploadKind { image, video, audio, file };

// Where a job is. sent and canceled are terminal; a failed job may still be retried or canceled.
enum class MediaUploadStage {
    queued,    // waiting for the worker
    uploading, // bytes going to the homeserver's media repository
    sending,   // bytes uploaded, the room event is being sent
    sent,
    failed,
    canceled,
};

// Why a job failed. network, encryptionFailed, serverRejected and unknown may be retried; tooLarge,
// unsupportedType and sourceUnavailable may not.
enum class MediaUploadFailureReason {
    network,           // time-out, socket, HTTP client, unreadable response, or a send without event id
    tooLarge,          // the homeserver refused the size (M_TOO_LARGE, 413, upload or event size limit)
    unsupportedType,   // the homeserver refused the media type (415)
    encryptionFailed,  // the attachment could not be encrypted
    serverRejected,    // any other Matrix error, or the room is not available to the client
    sourceUnavailable, // the bytes to send are gone
    unknown,
};

// The answers of the upload journal and the upload queue when a job is handed to them.
enum class MediaUploadJournalRejection {
    none,        // accepted
    tooLarge,    // the attachment alone is larger than the account's queue ceiling
    tooManyJobs, // the account has 50 journaled jobs and none may be evicted
    storageFull, // the attachment plus the bytes already staged for the account exceed the ceiling
    unavailable, // the journal could not record the job or its bytes; the queue still runs it from memory
    queueClosed, // the queue closed (account switch or sign-out) before the job was admitted
};

// The stored names ("image", "queued", "network", "tooManyJobs" ...).
QString toString(MediaUploadKind kind);
QString toString(MediaUploadStage stage);
QString toString(MediaUploadFailureReason reason);
QString toString(MediaUploadJournalRejection rejection);
// The value whose name equals the text exactly; none for any other text.
std::optional<MediaUploadKind> mediaUploadKindFromString(const QString& name);
std::optional<MediaUploadStage> mediaUploadStageFromString(const QString& name);
std::optional<MediaUploadFailureReason> mediaUploadFailureReasonFromString(const QString& name);

// Why a job failed: the reason and, when there is one, a Matrix error code, a short classifier tag
// ("timeout") or a text for the user.
struct MediaUploadFailure
{
    MediaUploadFailureReason reason = MediaUploadFailureReason::unknown;
    std::optional<QString> message;

    bool operator==(const MediaUploadFailure& other) const = default;
};

// How far an upload is. Uploads go in one part, so the part is always 1 of 1. Two values are equal when
// their sent and total bytes are; the hash covers the part as well.
struct MediaUploadProgress
{
    qint64 sentBytes = 0;
    std::optional<qint64> totalBytes; // absent until the total is reported
    int partIndex = 0;
    int partCount = 1;

    bool operator==(const MediaUploadProgress& other) const
    {
        return sentBytes == other.sentBytes && totalBytes == other.totalBytes;
    }
};

// A refused argument of a job operation: which argument, the text for the user and the value refused.
// what() holds all three.
class MediaUploadArgumentError : public std::invalid_argument
{
public:
    MediaUploadArgumentError(QString argument, QString message, QString value);

    const QString& argument() const { return argument_; }
    const QString& message() const { return message_; }
    const QString& value() const { return value_; }

private:
    QString argument_;
    QString message_;
    QString value_;
};

// A job operation called in a stage that does not allow it. what() is message() in UTF-8.
class MediaUploadStateError : public std::logic_error
{
public:
    explicit MediaUploadStateError(QString message);

    const QString& message() const { return message_; }

private:
    QString message_;
};

struct MediaUploadJob;

// The legal stage changes of a job:
//   queued    -> uploading, failed, canceled
//   uploading -> sending, failed, canceled
//   sending   -> sent, failed, canceled
//   failed    -> queued, sending, canceled
// queued never goes straight to sending (a job already uploaded goes there through uploading), and failed
// never fails again.
struct MediaUploadTransitions
{
    static bool isLegal(MediaUploadStage from, MediaUploadStage to);
    static bool isTerminal(MediaUploadStage stage);
    // sending when the job has a non-empty uploaded URI, else queued.
    static MediaUploadStage retryTargetOf(const MediaUploadJob& job);
};

// One attachment the user asked to send to a room, as the per-account upload queue carries it through upload
// and sending. A record: every change is a new job made by one of the operations below, which check the
// change and throw MediaUploadArgumentError or MediaUploadStateError without changing anything.
struct MediaUploadJob
{
    QString id;     // chosen by the caller, unique within the account
    QString roomId; // the room that receives the message
    MediaUploadKind kind = MediaUploadKind::file;
    QString fileName; // body and filename of the event
    QString mimeType; // as the caller gave it
    qint64 sizeBytes = 0; // exact byte count of the attachment handed to the queue
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> caption; // the event's body when not empty
    MediaUploadMode uploadMode = MediaUploadMode::autoOptimize;
    std::optional<QString> threadRootId;
    QDateTime createdAt; // UTC; orders pending bubbles and starts the journal's 7-day expiry
    MediaUploadStage stage = MediaUploadStage::queued;
    MediaUploadProgress progress;
    int attempt = 0; // retries so far
    std::optional<QString> uploadedUri; // mxc URI, set on entering sending
    std::optional<QString> eventId;     // set on entering sent
    std::optional<MediaUploadFailure> failure; // only in stage failed

    // A new job: stage queued, 0 bytes sent of no total, attempt 0, createdAt converted to UTC. Checks, in
    // this order: an empty id, an empty room id, a negative size. Nothing is trimmed.
    static MediaUploadJob queued(QString id, QString roomId, MediaUploadKind kind, QString fileName,
        QString mimeType, qint64 sizeBytes, QDateTime createdAt, std::optional<int> width,
        std::optional<int> height, std::optional<QString> caption = std::nullopt,
        std::optional<QString> threadRootId = std::nullopt,
        MediaUploadMode uploadMode = MediaUploadMode::autoOptimize);

    // To uploading, with 0 of sizeBytes sent and no failure.
    MediaUploadJob startUploading() const;
    // The same job with this progress; only while uploading.
    MediaUploadJob withProgress(MediaUploadProgress progress) const;
    // To sending with the uploaded URI (not empty); the failure is cleared.
    MediaUploadJob startSending(const QString& uploadedUri) const;
    // To sent with the event id (not empty); the failure is cleared.
    MediaUploadJob markSent(const QString& eventId) const;
    MediaUploadJob markFailed(MediaUploadFailure failure) const;
    // To canceled; the failure is cleared.
    MediaUploadJob cancel() const;
    // Only from failed: back to sending when the job has an uploaded URI (progress kept), else to queued
    // (progress reset); attempt + 1, failure cleared, uploaded URI kept.
    MediaUploadJob retry() const;

    bool isTerminal() const { return MediaUploadTransitions::isTerminal(stage); }
    // width / height when both are present and at least 1, within 0.001 to 10.0; else 1.33.
    double safeAspectRatio() const;

    // The sealed payload the journal keeps: fourteen keys in a fixed order, null where a value is absent.
    // id, stage, size and creation time are columns of the journal row instead.
    nlohmann::ordered_json payloadJson() const;

    // Every field, createdAt by instant and time spec.
    bool operator==(const MediaUploadJob& other) const;
};

// Texts for logs: "MediaUploadJob(id: …, room: …, kind: …, stage: …, attempt: …, size: …)", the failure's
// reason name, "sent/total (part n/m)".
QString toLogText(const MediaUploadJob& job);
QString toLogText(const MediaUploadFailure& failure);
QString toLogText(const MediaUploadProgress& progress);

size_t qHash(const MediaUploadFailure& failure, size_t seed = 0);
size_t qHash(const MediaUploadProgress& progress, size_t seed = 0);
size_t qHash(const MediaUploadJob& job, size_t seed = 0);

} // namespace zv
