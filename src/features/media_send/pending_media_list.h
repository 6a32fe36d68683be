#pragma once

#include "features/media_send/media_upload_queue_port.h"
#include "features/media_send/pending_media_message.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zv {

class PendingMediaBubble;

// The pending attachments of one room, below its newest message: one bubble per job of the room that is not yet
// sent or canceled (oldest highest), bound to the account's upload queue. It follows the queue's snapshots,
// forwards the bubbles' cancel and retry to the queue, and keeps the preview bytes the sending side left for a
// job only while the job is listed. When the queue closes (account switch, sign-out) the list empties and
// looks for the next account's queue every 400 ms, at most 25 times in a row.
class PendingMediaList final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRebindIntervalMs = 400;
    static constexpr int kRebindAttempts = 25;
    // Preview bytes are kept for pictures of at most this size, at most kMaxPreviews of them.
    static constexpr qint64 kMaxPreviewBytes = 2LL * 1024 * 1024;
    static constexpr int kMaxPreviews = 12;
    // The list scrolls beyond this height.
    static constexpr int kMaxHeight = 360;

    PendingMediaList(MediaUploadQueueLookup lookup, QString roomId, QWidget* parent = nullptr);
    ~PendingMediaList() override;

    // Follows another room: its pending jobs show from the current snapshot; kept previews are dropped.
    void setRoomId(const QString& roomId);
    const QString& roomId() const { return roomId_; }

    // Keeps a picture's bytes to show in the job's bubble; refused (false) above kMaxPreviewBytes or when
    // kMaxPreviews are kept.
    bool keepPreview(const QString& jobId, const QByteArray& bytes);
    int keptPreviewCount() const { return int(previews_.size()); }

    const std::vector<PendingMediaMessage>& pending() const { return pending_; }
    // The bubble of a job, null when the job is not listed.
    PendingMediaBubble* bubbleFor(const QString& jobId) const;
    // The queue the list follows now; null while it has none.
    std::shared_ptr<MediaUploadQueuePort> queue() const { return queue_; }

    // Tries to bind at once (the screen calls it when it opens).
    void bind();

signals:
    // The pending list changed (a job came, moved or left).
    void pendingChanged();

private:
    void apply(const std::vector<MediaUploadJob>& jobs);
    void onQueueClosed();
    void scheduleRebind();
    void rebuild();
    void unbind();

    MediaUploadQueueLookup lookup_;
    QString roomId_;
    std::shared_ptr<MediaUploadQueuePort> queue_;
    QString boundOwner_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<PendingMediaMessage> pending_;
    QHash<QString, QByteArray> previews_;
    QHash<QString, QPointer<PendingMediaBubble>> bubbles_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QTimer rebind_;
    int rebindAttempts_ = 0;
};

} // namespace zv
