#pragma once

#include "core/media/upload_jobs/media_upload_job.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv {

// One attachment still in the account's media upload queue, as the conversation shows it until its message
// exists: a read-only view of one upload job. Its local id ("vanu.pending." + job id) keys its row and marks it
// as no Matrix event.
struct PendingMediaMessage
{
    MediaUploadJob job;

    static constexpr const char* kLocalIdPrefix = "vanu.pending.";

    QString localId() const;
    static bool isLocalId(const QString& id);

    // queued, uploading or sending.
    bool isInFlight() const;
    bool hasFailed() const;
    // queued, uploading or failed.
    bool canCancel() const;
    // Failed with a recorded reason that allows a retry (not tooLarge, unsupportedType or sourceUnavailable).
    bool canRetry() const;
    // Sent over total bytes, at most 1; none without a total or with a total of 0.
    std::optional<double> progressFraction() const;
    double safeAspectRatio() const { return job.safeAspectRatio(); }
    // What the bubble says of the job's stage, or of its failure.
    QString statusText() const;
    static QString failureText(MediaUploadFailureReason reason);

    // The room's (or thread's) jobs that are not sent or canceled, oldest first (creation time, then job id).
    // No thread root selects the jobs without one.
    static std::vector<PendingMediaMessage> project(const std::vector<MediaUploadJob>& jobs, const QString& roomId,
        const std::optional<QString>& threadRootId = std::nullopt);

    bool operator==(const PendingMediaMessage& other) const { return job == other.job; }
    // "PendingMediaMessage(id: <local id>, stage: <stage name>)".
    QString toString() const;
};

size_t qHash(const PendingMediaMessage& message, size_t seed = 0);

} // namespace zv
