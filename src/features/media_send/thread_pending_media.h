#pragma once

#include "core/media/upload_jobs/media_upload_job.h"
#include "features/media_send/media_upload_queue_port.h"
#include "features/media_send/pending_media_message.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// One file or picture picked for a thread reply, held whole in memory until the queue takes it.
struct ThreadMediaAttachment
{
    QByteArray bytes;
    QString fileName;
    // The image picker's type; none from the file picker.
    std::optional<QString> mimeType;

    QString resolvedMimeType() const;
    MediaUploadKind kind() const;
    bool isImage() const { return kind() == MediaUploadKind::image; }
    QString toString() const;
    // A queued job of this attachment in the thread (auto-optimised, whatever the account's upload setting).
    MediaUploadJob toJob(const QString& jobId, const QString& roomId, const QString& threadRootId,
        const std::optional<QString>& caption, std::optional<int> height, std::optional<int> width,
        const QDateTime& createdAt) const;
};

// The upload jobs of one thread that are still on their way, from the signed-in account's upload queue, for the
// thread view's pending bubbles; keeps small image previews of the jobs it enqueued. Binds to the account's
// current queue (attach), empties itself when that queue closes, and stays unbound until attached again.
// Main thread only.
class ThreadPendingMediaController final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxPreviewBytes = 2LL * 1024 * 1024;
    static constexpr int kMaxPreviews = 12;

    ThreadPendingMediaController(std::function<bool()> isSessionCurrent, MediaUploadQueueLookup queueProvider,
        QString roomId, QString threadRootId, QObject* parent = nullptr);
    ~ThreadPendingMediaController() override;

    // Microseconds since the epoch for job ids (tests pin it).
    void setMicrosecondClock(std::function<qint64()> now) { microsNow_ = std::move(now); }

    void attach();
    bool isBoundToCurrentQueue() const;
    bool hasPending() const { return !pending_.empty(); }
    // The thread's jobs not yet sent or cancelled, oldest first.
    const std::vector<PendingMediaMessage>& pending() const { return pending_; }

    // How the queue answered; queueClosed when no current queue of this session took the job.
    QCoro::Task<MediaUploadJournalRejection> enqueue(ThreadMediaAttachment attachment, std::optional<QString> caption,
        std::optional<int> height, std::optional<int> width);
    std::optional<QByteArray> previewBytesFor(const QString& jobId) const;
    QCoro::Task<void> cancel(QString jobId);
    QCoro::Task<void> retry(QString jobId);
    void dispose();

signals:
    void pendingChanged();

private:
    QString newJobId();
    void rememberPreviewBytes(const QString& jobId, const ThreadMediaAttachment& attachment);
    void applySnapshot(const std::vector<MediaUploadJob>& jobs);
    void onQueueClosed();
    void unsubscribe();

    std::function<bool()> isSessionCurrent_;
    MediaUploadQueueLookup queueProvider_;
    QString roomId_;
    QString threadRootId_;
    std::function<qint64()> microsNow_;
    std::vector<PendingMediaMessage> pending_;
    QHash<QString, QByteArray> previewBytes_;
    std::shared_ptr<MediaUploadQueuePort> boundQueue_;
    std::optional<QString> boundQueueOwner_;
    std::vector<QMetaObject::Connection> subscription_;
    bool disposed_ = false;
    qint64 jobSequence_ = 0;
};

} // namespace zv
