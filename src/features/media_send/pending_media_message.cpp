#include "features/media_send/pending_media_message.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

QString PendingMediaMessage::localId() const
{
    return QString::fromLatin1(kLocalIdPrefix) + job.id;
}

bool PendingMediaMessage::isLocalId(const QString& id)
{
    return id.startsWith(QLatin1String(kLocalIdPrefix));
}

bool PendingMediaMessage::isInFlight() const
{
    return job.stage == MediaUploadStage::queued || job.stage == MediaUploadStage::uploading
        || job.stage == MediaUploadStage::sending;
}

bool PendingMediaMessage::hasFailed() const
{
    return job.stage == MediaUploadStage::failed;
}

bool PendingMediaMessage::canCancel() const
{
    return job.stage == MediaUploadStage::queued || job.stage == MediaUploadStage::uploading
        || job.stage == MediaUploadStage::failed;
}

bool PendingMediaMessage::canRetry() const
{
    if (!hasFailed() || !job.failure)
        return false;
    switch (job.failure->reason) {
    case MediaUploadFailureReason::tooLarge:
    case MediaUploadFailureReason::unsupportedType:
    case MediaUploadFailureReason::sourceUnavailable:
        return false;
    default:
        return true;
    }
}

std::optional<double> PendingMediaMessage::progressFraction() const
{
    const std::optional<qint64> total = job.progress.totalBytes;
    if (!total || *total == 0)
        return std::nullopt;
    return std::min(1.0, double(job.progress.sentBytes) / double(*total));
}

QString PendingMediaMessage::failureText(MediaUploadFailureReason reason)
{
    switch (reason) {
    case MediaUploadFailureReason::network:
        return u"Mất kết nối, hãy thử lại"_s;
    case MediaUploadFailureReason::tooLarge:
        return u"Tệp quá lớn so với giới hạn của máy chủ"_s;
    case MediaUploadFailureReason::unsupportedType:
        return u"Máy chủ không nhận loại tệp này"_s;
    case MediaUploadFailureReason::encryptionFailed:
        return u"Không mã hoá được tệp, hãy thử lại"_s;
    case MediaUploadFailureReason::serverRejected:
        return u"Máy chủ từ chối tệp này, hãy thử lại"_s;
    case MediaUploadFailureReason::sourceUnavailable:
        return u"Tệp đã hết hạn, hãy chọn lại"_s;
    case MediaUploadFailureReason::unknown:
        break;
    }
    return u"Gửi tệp không thành công, hãy thử lại"_s;
}

QString PendingMediaMessage::statusText() const
{
    switch (job.stage) {
    case MediaUploadStage::queued:
        return u"Đang chờ gửi"_s;
    case MediaUploadStage::uploading:
        return u"Đang tải lên"_s;
    case MediaUploadStage::sending:
        return u"Đang gửi"_s;
    case MediaUploadStage::sent:
        return u"Đã gửi"_s;
    case MediaUploadStage::canceled:
        return u"Đã huỷ"_s;
    case MediaUploadStage::failed:
        break;
    }
    if (!job.failure)
        return u"Gửi tệp không thành công"_s;
    return failureText(job.failure->reason);
}

std::vector<PendingMediaMessage> PendingMediaMessage::project(const std::vector<MediaUploadJob>& jobs,
    const QString& roomId, const std::optional<QString>& threadRootId)
{
    std::vector<PendingMediaMessage> pending;
    for (const MediaUploadJob& job : jobs) {
        if (job.roomId != roomId || job.isTerminal() || job.threadRootId != threadRootId)
            continue;
        pending.push_back(PendingMediaMessage{job});
    }
    std::stable_sort(pending.begin(), pending.end(), [](const PendingMediaMessage& a, const PendingMediaMessage& b) {
        if (a.job.createdAt != b.job.createdAt)
            return a.job.createdAt < b.job.createdAt;
        return a.job.id < b.job.id;
    });
    return pending;
}

QString PendingMediaMessage::toString() const
{
    return u"PendingMediaMessage(id: %1, stage: %2)"_s.arg(localId(), zv::toString(job.stage));
}

size_t qHash(const PendingMediaMessage& message, size_t seed)
{
    return qHash(message.job, seed);
}

} // namespace zv
