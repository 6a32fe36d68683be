#include "core/media/upload_jobs/media_upload_job.h"


#include <QHashFunctions>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

template <class Enum, size_t N>
std::optional<Enum> fromName(const std::array<Enum, N>& values, const QString& name)
{
    for (const Enum value : values) {
        if (toString(value) == name)
            return value;
    }
    return std::nullopt;
}

constexpr std::array kKinds{MediaUploadKind::image, MediaUploadKind::video, MediaUploadKind::audio,
    MediaUploadKind::file};
constexpr std::array kStages{MediaUploadStage::queued, MediaUploadStage::uploading, MediaUploadStage::sending,
    MediaUploadStage::sent, MediaUploadStage::failed, MediaUploadStage::canceled};
constexpr std::array kReasons{MediaUploadFailureReason::network, MediaUploadFailureReason::tooLarge,
    MediaUploadFailureReason::unsupportedType, MediaUploadFailureReason::encryptionFailed,
    MediaUploadFailureReason::serverRejected, MediaUploadFailureReason::sourceUnavailable,
    MediaUploadFailureReason::unknown};

void requireLegal(MediaUploadStage from, MediaUploadStage to)
{
    if (!MediaUploadTransitions::isLegal(from, to))
        throw MediaUploadStateError(u"Chuyển trạng thái không hợp lệ: "_s + toString(from) + u" → "_s + toString(to));
}

// What a change replaces; a field left unset keeps the job's value. uploadedUri and eventId can be set but
// never removed; clearFailure removes the failure whatever else is given.
struct JobChange
{
    std::optional<MediaUploadStage> stage;
    std::optional<MediaUploadProgress> progress;
    std::optional<int> attempt;
    std::optional<QString> uploadedUri;
    std::optional<QString> eventId;
    std::optional<MediaUploadFailure> failure;
    bool clearFailure = false;
};

MediaUploadJob changed(const MediaUploadJob& job, JobChange change)
{
    MediaUploadJob next = job;
    if (change.stage)
        next.stage = *change.stage;
    if (change.progress)
        next.progress = *change.progress;
    if (change.attempt)
        next.attempt = *change.attempt;
    if (change.uploadedUri)
        next.uploadedUri = std::move(change.uploadedUri);
    if (change.eventId)
        next.eventId = std::move(change.eventId);
    if (change.failure)
        next.failure = std::move(change.failure);
    if (change.clearFailure)
        next.failure.reset();
    return next;
}

nlohmann::ordered_json optionalText(const std::optional<QString>& text)
{
    if (!text)
        return nullptr;
    return text->toStdString();
}

nlohmann::ordered_json optionalInt(const std::optional<int>& value)
{
    if (!value)
        return nullptr;
    return *value;
}

} // namespace

QString toString(MediaUploadKind kind)
{
    switch (kind) {
    case MediaUploadKind::image:
        return u"image"_s;
    case MediaUploadKind::video:
        return u"video"_s;
    case MediaUploadKind::audio:
        return u"audio"_s;
    case MediaUploadKind::file:
        return u"file"_s;
    }
    return u"file"_s;
}

QString toString(MediaUploadStage stage)
{
    switch (stage) {
    case MediaUploadStage::queued:
        return u"queued"_s;
    case MediaUploadStage::uploading:
        return u"uploading"_s;
    case MediaUploadStage::sending:
        return u"sending"_s;
    case MediaUploadStage::sent:
        return u"sent"_s;
    case MediaUploadStage::failed:
        return u"failed"_s;
    case MediaUploadStage::canceled:
        return u"canceled"_s;
    }
    return u"queued"_s;
}

QString toString(MediaUploadFailureReason reason)
{
    switch (reason) {
    case MediaUploadFailureReason::network:
        return u"network"_s;
    case MediaUploadFailureReason::tooLarge:
        return u"tooLarge"_s;
    case MediaUploadFailureReason::unsupportedType:
        return u"unsupportedType"_s;
    case MediaUploadFailureReason::encryptionFailed:
        return u"encryptionFailed"_s;
    case MediaUploadFailureReason::serverRejected:
        return u"serverRejected"_s;
    case MediaUploadFailureReason::sourceUnavailable:
        return u"sourceUnavailable"_s;
    case MediaUploadFailureReason::unknown:
        return u"unknown"_s;
    }
    return u"unknown"_s;
}

QString toString(MediaUploadJournalRejection rejection)
{
    switch (rejection) {
    case MediaUploadJournalRejection::none:
        return u"none"_s;
    case MediaUploadJournalRejection::tooLarge:
        return u"tooLarge"_s;
    case MediaUploadJournalRejection::tooManyJobs:
        return u"tooManyJobs"_s;
    case MediaUploadJournalRejection::storageFull:
        return u"storageFull"_s;
    case MediaUploadJournalRejection::unavailable:
        return u"unavailable"_s;
    case MediaUploadJournalRejection::queueClosed:
        return u"queueClosed"_s;
    }
    return u"none"_s;
}

std::optional<MediaUploadKind> mediaUploadKindFromString(const QString& name)
{
    return fromName(kKinds, name);
}

std::optional<MediaUploadStage> mediaUploadStageFromString(const QString& name)
{
    return fromName(kStages, name);
}

std::optional<MediaUploadFailureReason> mediaUploadFailureReasonFromString(const QString& name)
{
    return fromName(kReasons, name);
}

MediaUploadArgumentError::MediaUploadArgumentError(QString argument, QString message, QString value)
    : std::invalid_argument((message + u" ("_s + argument + u": "_s + value + u')').toStdString())
    , argument_(std::move(argument))
    , message_(std::move(message))
    , value_(std::move(value))
{
}

MediaUploadStateError::MediaUploadStateError(QString message)
    : std::logic_error(message.toStdString())
    , message_(std::move(message))
{
}

bool MediaUploadTransitions::isLegal(MediaUploadStage from, MediaUploadStage to)
{
    using S = MediaUploadStage;
    switch (from) {
    case S::queued:
        return to == S::uploading || to == S::failed || to == S::canceled;
    case S::uploading:
        return to == S::sending || to == S::failed || to == S::canceled;
    case S::sending:
        return to == S::sent || to == S::failed || to == S::canceled;
    case S::failed:
        return to == S::queued || to == S::sending || to == S::canceled;
    case S::sent:
    case S::canceled:
        return false;
    }
    return false;
}

bool MediaUploadTransitions::isTerminal(MediaUploadStage stage)
{
    return stage == MediaUploadStage::sent || stage == MediaUploadStage::canceled;
}

MediaUploadStage MediaUploadTransitions::retryTargetOf(const MediaUploadJob& job)
{
    if (job.uploadedUri && !job.uploadedUri->isEmpty())
        return MediaUploadStage::sending;
    return MediaUploadStage::queued;
}

MediaUploadJob MediaUploadJob::queued(QString id, QString roomId, MediaUploadKind kind, QString fileName,
    QString mimeType, qint64 sizeBytes, QDateTime createdAt, std::optional<int> width, std::optional<int> height,
    std::optional<QString> caption, std::optional<QString> threadRootId, MediaUploadMode uploadMode)
{
    if (id.isEmpty())
        throw MediaUploadArgumentError(u"id"_s, u"Công việc phải có mã định danh"_s, id);
    if (roomId.isEmpty())
        throw MediaUploadArgumentError(u"roomId"_s, u"Thiếu phòng nhận tệp"_s, roomId);
    if (sizeBytes < 0)
        throw MediaUploadArgumentError(u"sizeBytes"_s, u"Dung lượng tệp không thể âm"_s, QString::number(sizeBytes));
    MediaUploadJob job;
    job.id = std::move(id);
    job.roomId = std::move(roomId);
    job.kind = kind;
    job.fileName = std::move(fileName);
    job.mimeType = std::move(mimeType);
    job.sizeBytes = sizeBytes;
    job.width = width;
    job.height = height;
    job.caption = std::move(caption);
    job.uploadMode = uploadMode;
    job.threadRootId = std::move(threadRootId);
    job.createdAt = createdAt.toUTC();
    return job;
}

MediaUploadJob MediaUploadJob::startUploading() const
{
    requireLegal(stage, MediaUploadStage::uploading);
    JobChange change;
    change.stage = MediaUploadStage::uploading;
    change.progress = MediaUploadProgress{0, sizeBytes};
    change.clearFailure = true;
    return changed(*this, std::move(change));
}

MediaUploadJob MediaUploadJob::withProgress(MediaUploadProgress next) const
{
    if (stage != MediaUploadStage::uploading)
        throw MediaUploadStateError(u"Chỉ cập nhật được tiến trình khi đang đẩy byte, hiện đang ở "_s + toString(stage));
    JobChange change;
    change.progress = next;
    return changed(*this, std::move(change));
}

MediaUploadJob MediaUploadJob::startSending(const QString& uri) const
{
    requireLegal(stage, MediaUploadStage::sending);
    if (uri.isEmpty())
        throw MediaUploadArgumentError(u"uploadedUri"_s, u"Không thể gửi event khi chưa có địa chỉ mxc"_s, uri);
    JobChange change;
    change.stage = MediaUploadStage::sending;
    change.uploadedUri = uri;
    change.clearFailure = true;
    return changed(*this, std::move(change));
}

MediaUploadJob MediaUploadJob::markSent(const QString& id) const
{
    requireLegal(stage, MediaUploadStage::sent);
    if (id.isEmpty())
        throw MediaUploadArgumentError(u"eventId"_s, u"Gửi thành công thì phải có mã sự kiện"_s, id);
    JobChange change;
    change.stage = MediaUploadStage::sent;
    change.eventId = id;
    change.clearFailure = true;
    return changed(*this, std::move(change));
}

MediaUploadJob MediaUploadJob::markFailed(MediaUploadFailure why) const
{
    requireLegal(stage, MediaUploadStage::failed);
    JobChange change;
    change.stage = MediaUploadStage::failed;
    change.failure = std::move(why);
    return changed(*this, std::move(change));
}

MediaUploadJob MediaUploadJob::cancel() const
{
    requireLegal(stage, MediaUploadStage::canceled);
    JobChange change;
    change.stage = MediaUploadStage::canceled;
    change.clearFailure = true;
    return changed(*this, std::move(change));
}

MediaUploadJob MediaUploadJob::retry() const
{
    if (stage != MediaUploadStage::failed)
        throw MediaUploadStateError(u"Chỉ thử lại được công việc đã thất bại, hiện đang ở "_s + toString(stage));
    const MediaUploadStage target = MediaUploadTransitions::retryTargetOf(*this);
    JobChange change;
    change.stage = target;
    change.attempt = attempt + 1;
    change.clearFailure = true;
    if (target == MediaUploadStage::queued)
        change.progress = MediaUploadProgress{};
    return changed(*this, std::move(change));
}

double MediaUploadJob::safeAspectRatio() const
{
    if (!width || !height || *width < 1 || *height < 1)
        return 1.33;
    return std::clamp(double(*width) / double(*height), 0.001, 10.0);
}

nlohmann::ordered_json MediaUploadJob::payloadJson() const
{
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["room_id"] = roomId.toStdString();
    payload["kind"] = toString(kind).toStdString();
    payload["file_name"] = fileName.toStdString();
    payload["mime_type"] = mimeType.toStdString();
    payload["width"] = optionalInt(width);
    payload["height"] = optionalInt(height);
    payload["caption"] = optionalText(caption);
    payload["upload_mode"] = toString(uploadMode).toStdString();
    payload["thread_root_id"] = optionalText(threadRootId);
    payload["attempt"] = attempt;
    payload["uploaded_uri"] = optionalText(uploadedUri);
    payload["event_id"] = optionalText(eventId);
    if (failure) {
        payload["failure_reason"] = toString(failure->reason).toStdString();
        payload["failure_message"] = optionalText(failure->message);
    } else {
        payload["failure_reason"] = nullptr;
        payload["failure_message"] = nullptr;
    }
    return payload;
}

bool MediaUploadJob::operator==(const MediaUploadJob& other) const
{
    return id == other.id && roomId == other.roomId && kind == other.kind && fileName == other.fileName
        && mimeType == other.mimeType && sizeBytes == other.sizeBytes && width == other.width
        && height == other.height && caption == other.caption && uploadMode == other.uploadMode
        && threadRootId == other.threadRootId && createdAt == other.createdAt
        && createdAt.timeSpec() == other.createdAt.timeSpec() && stage == other.stage
        && progress == other.progress && attempt == other.attempt && uploadedUri == other.uploadedUri
        && eventId == other.eventId && failure == other.failure;
}

QString toLogText(const MediaUploadJob& job)
{
    return u"MediaUploadJob(id: %1, room: %2, kind: %3, stage: %4, attempt: %5, size: %6)"_s.arg(job.id, job.roomId,
        toString(job.kind), toString(job.stage), QString::number(job.attempt), QString::number(job.sizeBytes));
}

QString toLogText(const MediaUploadFailure& failure)
{
    return u"MediaUploadFailure("_s + toString(failure.reason) + u')';
}

QString toLogText(const MediaUploadProgress& progress)
{
    const QString total = progress.totalBytes ? QString::number(*progress.totalBytes) : u"?"_s;
    return u"%1/%2 (part %3/%4)"_s.arg(QString::number(progress.sentBytes), total,
        QString::number(progress.partIndex + 1), QString::number(progress.partCount));
}

namespace {

template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    using ::qHash;
    if (!value)
        return ::qHash(-1, seed);
    return qHash(*value, seed);
}

} // namespace

size_t qHash(const MediaUploadFailure& failure, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(failure.reason));
    return combine(seed, hashOptional(failure.message, 0));
}

size_t qHash(const MediaUploadProgress& progress, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, progress.sentBytes);
    seed = combine(seed, hashOptional(progress.totalBytes, 0));
    seed = combine(seed, progress.partIndex);
    return combine(seed, progress.partCount);
}

size_t qHash(const MediaUploadJob& job, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, job.id);
    seed = combine(seed, job.roomId);
    seed = combine(seed, int(job.kind));
    seed = combine(seed, job.fileName);
    seed = combine(seed, job.mimeType);
    seed = combine(seed, job.sizeBytes);
    seed = combine(seed, hashOptional(job.width, 0));
    seed = combine(seed, hashOptional(job.height, 0));
    seed = combine(seed, hashOptional(job.caption, 0));
    seed = combine(seed, int(job.uploadMode));
    seed = combine(seed, hashOptional(job.threadRootId, 0));
    seed = combine(seed, job.createdAt.toMSecsSinceEpoch());
    seed = combine(seed, int(job.createdAt.timeSpec()));
    seed = combine(seed, int(job.stage));
    seed = combine(seed, qHash(job.progress, 0));
    seed = combine(seed, job.attempt);
    seed = combine(seed, hashOptional(job.uploadedUri, 0));
    seed = combine(seed, hashOptional(job.eventId, 0));
    return combine(seed, hashOptional(job.failure, 0));
}

} // namespace zv
