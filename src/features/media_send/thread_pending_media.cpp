#include "features/media_send/thread_pending_media.h"

#include "core/media/media_mime_resolver.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zv {

QString ThreadMediaAttachment::resolvedMimeType() const
{
    return MediaMimeResolver::resolve(fileName, mimeType);
}

MediaUploadKind ThreadMediaAttachment::kind() const
{
    switch (MediaMimeResolver::kindFor(resolvedMimeType())) {
    case CanonicalMediaKind::image:
        return MediaUploadKind::image;
    case CanonicalMediaKind::video:
        return MediaUploadKind::video;
    case CanonicalMediaKind::audio:
        return MediaUploadKind::audio;
    case CanonicalMediaKind::file:
        break;
    }
    return MediaUploadKind::file;
}

QString ThreadMediaAttachment::toString() const
{
    return u"ThreadMediaAttachment(kind: %1, bytes: %2)"_s.arg(zv::toString(kind())).arg(bytes.size());
}

MediaUploadJob ThreadMediaAttachment::toJob(const QString& jobId, const QString& roomId, const QString& threadRootId,
    const std::optional<QString>& caption, std::optional<int> height, std::optional<int> width,
    const QDateTime& createdAt) const
{
    std::optional<QString> trimmed;
    if (caption && !caption->trimmed().isEmpty())
        trimmed = caption->trimmed();
    return MediaUploadJob::queued(jobId, roomId, kind(), fileName, resolvedMimeType(), bytes.size(), createdAt, width,
        height, trimmed, threadRootId);
}

ThreadPendingMediaController::ThreadPendingMediaController(std::function<bool()> isSessionCurrent,
    MediaUploadQueueLookup queueProvider, QString roomId, QString threadRootId, QObject* parent)
    : QObject(parent)
    , isSessionCurrent_(std::move(isSessionCurrent))
    , queueProvider_(std::move(queueProvider))
    , roomId_(std::move(roomId))
    , threadRootId_(std::move(threadRootId))
    , microsNow_([] { return QDateTime::currentMSecsSinceEpoch() * 1000; })
{
}

ThreadPendingMediaController::~ThreadPendingMediaController()
{
    dispose();
}

QString ThreadPendingMediaController::newJobId()
{
    // The sequence keeps ids of one controller apart within one microsecond.
    return u"thread_%1_%2"_s.arg(microsNow_()).arg(jobSequence_++);
}

bool ThreadPendingMediaController::isBoundToCurrentQueue() const
{
    const auto queue = queueProvider_ ? queueProvider_() : nullptr;
    return queue && boundQueueOwner_ && queue->userId() == *boundQueueOwner_;
}

void ThreadPendingMediaController::unsubscribe()
{
    for (const auto& connection : subscription_)
        disconnect(connection);
    subscription_.clear();
    boundQueue_.reset();
}

void ThreadPendingMediaController::attach()
{
    if (disposed_)
        return;
    unsubscribe();
    const auto queue = queueProvider_ ? queueProvider_() : nullptr;
    if (!queue) {
        boundQueueOwner_.reset();
        applySnapshot({});
        return;
    }
    boundQueue_ = queue;
    boundQueueOwner_ = queue->userId();
    applySnapshot(queue->snapshot());
    subscription_.push_back(connect(queue.get(), &MediaUploadQueuePort::jobsChanged, this,
        [this](const std::vector<MediaUploadJob>& jobs) { applySnapshot(jobs); }));
    subscription_.push_back(connect(queue.get(), &MediaUploadQueuePort::closed, this, [this] { onQueueClosed(); }));
}

void ThreadPendingMediaController::onQueueClosed()
{
    if (disposed_)
        return;
    unsubscribe();
    boundQueueOwner_.reset();
    previewBytes_.clear();
    applySnapshot({});
}

void ThreadPendingMediaController::applySnapshot(const std::vector<MediaUploadJob>& jobs)
{
    if (disposed_)
        return;
    std::vector<PendingMediaMessage> projected = PendingMediaMessage::project(jobs, roomId_, threadRootId_);
    if (!previewBytes_.isEmpty()) {
        QSet<QString> live;
        for (const PendingMediaMessage& message : projected)
            live.insert(message.job.id);
        previewBytes_.removeIf([&live](const auto& entry) { return !live.contains(entry.key()); });
    }
    if (projected == pending_)
        return;
    pending_ = std::move(projected);
    emit pendingChanged();
}

void ThreadPendingMediaController::rememberPreviewBytes(const QString& jobId, const ThreadMediaAttachment& attachment)
{
    if (!attachment.isImage() || attachment.bytes.size() > kMaxPreviewBytes || previewBytes_.size() >= kMaxPreviews)
        return;
    previewBytes_.insert(jobId, attachment.bytes);
}

QCoro::Task<MediaUploadJournalRejection> ThreadPendingMediaController::enqueue(ThreadMediaAttachment attachment,
    std::optional<QString> caption, std::optional<int> height, std::optional<int> width)
{
    if (disposed_ || (isSessionCurrent_ && !isSessionCurrent_()))
        co_return MediaUploadJournalRejection::queueClosed;
    const auto queue = queueProvider_ ? queueProvider_() : nullptr;
    if (!queue)
        co_return MediaUploadJournalRejection::queueClosed;
    const QString jobId = newJobId();
    MediaUploadJob job = attachment.toJob(jobId, roomId_, threadRootId_, caption, height, width,
        QDateTime::currentDateTime());
    QPointer<ThreadPendingMediaController> self(this);
    const MediaUploadJournalRejection answer = co_await queue->enqueue(std::move(job), attachment.bytes);
    if (!self || self->disposed_ || (isSessionCurrent_ && !isSessionCurrent_())
        || (queueProvider_ ? queueProvider_() : nullptr) != queue)
        co_return MediaUploadJournalRejection::queueClosed;
    if (answer == MediaUploadJournalRejection::none || answer == MediaUploadJournalRejection::unavailable)
        rememberPreviewBytes(jobId, attachment);
    co_return answer;
}

std::optional<QByteArray> ThreadPendingMediaController::previewBytesFor(const QString& jobId) const
{
    if (disposed_)
        return std::nullopt;
    const auto it = previewBytes_.constFind(jobId);
    return it == previewBytes_.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

QCoro::Task<void> ThreadPendingMediaController::cancel(QString jobId)
{
    const auto queue = disposed_ || !queueProvider_ ? nullptr : queueProvider_();
    if (queue)
        co_await queue->cancel(std::move(jobId));
}

QCoro::Task<void> ThreadPendingMediaController::retry(QString jobId)
{
    const auto queue = disposed_ || !queueProvider_ ? nullptr : queueProvider_();
    if (queue)
        co_await queue->retry(std::move(jobId));
}

void ThreadPendingMediaController::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    unsubscribe();
    previewBytes_.clear();
    disconnect(this, &ThreadPendingMediaController::pendingChanged, nullptr, nullptr);
}

} // namespace zv
