#include "features/media_send/pending_media_list.h"

#include "features/media_send/pending_media_bubble.h"

#include <QDebug>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

PendingMediaList::PendingMediaList(MediaUploadQueueLookup lookup, QString roomId, QWidget* parent)
    : QWidget(parent), lookup_(std::move(lookup)), roomId_(std::move(roomId))
{
    setObjectName(u"pending_media_list"_s);
    // Several pending files scroll within a bounded height, so the conversation keeps its room.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* content = new QWidget(scroll_);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(12, 4, 12, 4);
    column_->setSpacing(8);
    scroll_->setWidget(content);
    outer->addWidget(scroll_);
    setMaximumHeight(kMaxHeight);
    rebind_.setSingleShot(true);
    rebind_.setInterval(kRebindIntervalMs);
    connect(&rebind_, &QTimer::timeout, this, [this] {
        std::shared_ptr<MediaUploadQueuePort> found = lookup_ ? lookup_() : nullptr;
        if (found && (found != queue_ || found->userId() != boundOwner_)) {
            rebindAttempts_ = 0;
            bind();
            return;
        }
        scheduleRebind();
    });
    hide();
    bind();
}

PendingMediaList::~PendingMediaList()
{
    unbind();
    previews_.clear();
}

void PendingMediaList::bind()
{
    unbind();
    queue_ = lookup_ ? lookup_() : nullptr;
    if (!queue_) {
        scheduleRebind();
        return;
    }
    boundOwner_ = queue_->userId();
    MediaUploadQueuePort* queue = queue_.get();
    connections_.push_back(connect(queue, &MediaUploadQueuePort::jobsChanged, this,
        [this](const std::vector<MediaUploadJob>& jobs) { apply(jobs); }));
    connections_.push_back(connect(queue, &MediaUploadQueuePort::closed, this, &PendingMediaList::onQueueClosed));
    apply(queue_->snapshot());
}

void PendingMediaList::unbind()
{
    for (const QMetaObject::Connection& connection : connections_)
        disconnect(connection);
    connections_.clear();
    queue_.reset();
    boundOwner_.clear();
}

void PendingMediaList::setRoomId(const QString& roomId)
{
    if (roomId == roomId_)
        return;
    roomId_ = roomId;
    previews_.clear();
    apply(queue_ ? queue_->snapshot() : std::vector<MediaUploadJob>{});
}

bool PendingMediaList::keepPreview(const QString& jobId, const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPreviewBytes || previews_.size() >= kMaxPreviews)
        return false;
    previews_.insert(jobId, bytes);
    // The job may already be listed without its picture.
    if (PendingMediaBubble* bubble = bubbleFor(jobId)) {
        bubbles_.remove(jobId);
        bubble->deleteLater();
        rebuild();
    }
    return true;
}

PendingMediaBubble* PendingMediaList::bubbleFor(const QString& jobId) const
{
    return bubbles_.value(jobId).data();
}

void PendingMediaList::apply(const std::vector<MediaUploadJob>& jobs)
{
    std::vector<PendingMediaMessage> next = PendingMediaMessage::project(jobs, roomId_);
    // Previews of jobs that left the list (sent, canceled, another room) go at once.
    if (!previews_.isEmpty()) {
        QSet<QString> listed;
        for (const PendingMediaMessage& message : next)
            listed.insert(message.job.id);
        for (auto it = previews_.begin(); it != previews_.end();) {
            if (listed.contains(it.key()))
                ++it;
            else
                it = previews_.erase(it);
        }
    }
    if (next == pending_)
        return;
    pending_ = std::move(next);
    rebuild();
    emit pendingChanged();
}

void PendingMediaList::rebuild()
{
    QSet<QString> listed;
    for (const PendingMediaMessage& message : pending_)
        listed.insert(message.job.id);
    for (auto it = bubbles_.begin(); it != bubbles_.end();) {
        if (!listed.contains(it.key()) || !it.value()) {
            if (it.value())
                it.value()->deleteLater();
            it = bubbles_.erase(it);
        } else {
            ++it;
        }
    }
    int index = 0;
    for (const PendingMediaMessage& message : pending_) {
        const QString jobId = message.job.id;
        PendingMediaBubble* bubble = bubbleFor(jobId);
        if (bubble) {
            bubble->setMessage(message);
        } else {
            std::optional<QByteArray> preview;
            if (previews_.contains(jobId))
                preview = previews_.value(jobId);
            QPointer<PendingMediaList> self(this);
            bubble = new PendingMediaBubble(message,
                [self, jobId] {
                    if (self && self->queue_)
                        self->queue_->retry(jobId);
                },
                [self, jobId] {
                    if (self && self->queue_)
                        self->queue_->cancel(jobId);
                },
                preview, scroll_->widget());
            bubbles_.insert(jobId, bubble);
        }
        column_->removeWidget(bubble);
        column_->insertWidget(index++, bubble, 0, Qt::AlignRight);
        bubble->show();
    }
    setVisible(!pending_.empty());
    // The newest pending file stays in view.
    if (!pending_.empty())
        QTimer::singleShot(0, this, [this] { scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum()); });
}

void PendingMediaList::onQueueClosed()
{
    unbind();
    previews_.clear();
    if (!pending_.empty()) {
        pending_.clear();
        rebuild();
        emit pendingChanged();
    }
    rebindAttempts_ = 0;
    scheduleRebind();
}

void PendingMediaList::scheduleRebind()
{
    if (rebindAttempts_ >= kRebindAttempts)
        return;
    ++rebindAttempts_;
    rebind_.start();
}

} // namespace zv
