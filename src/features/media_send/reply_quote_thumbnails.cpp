#include "features/media_send/reply_quote_thumbnails.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace zv {

ReplyQuoteThumbnails::ReplyQuoteThumbnails(std::shared_ptr<ReplyThumbnailSource> source, int keptFaces, QObject* parent)
    : BubbleReplyThumbnails(parent), source_(std::move(source)), keptFaces_(std::max(1, keptFaces))
{
    spin_.setInterval(60);
    connect(&spin_, &QTimer::timeout, this, [this] {
        for (auto& [key, kept] : faces_)
            if (kept.face.loading)
                kept.face.spinAngle = (kept.face.spinAngle + 30) % 360;
        emit changed();
    });
}

ReplyQuoteThumbnails::~ReplyQuoteThumbnails() = default;

const ReplyThumbnailFace& ReplyQuoteThumbnails::faceFor(const QString& roomId, const TimelineMessage& message,
    qreal side)
{
    const QString& key = message.eventId.isEmpty() ? message.id : message.eventId;
    auto found = faces_.find(key);
    if (found != faces_.end()) {
        touch(key);
        return found->second.face;
    }
    Kept kept;
    kept.face.isVideo = message.type == MessageType::video;
    kept.token = ++nextToken_;
    kept.side = side;
    std::optional<QByteArray> cached;
    if (source_ && !message.eventId.isEmpty())
        cached = source_->memoryMedia(message.eventId);
    const bool asks = !(cached && !cached->isEmpty()) && source_ && source_->roomServiceExists()
        && !message.eventId.isEmpty();
    if (cached && !cached->isEmpty())
        kept.face.picture = decodeReplyThumbnail(*cached, side);
    kept.face.loading = asks;
    const quint64 token = kept.token;
    faces_.emplace(key, std::move(kept));
    order_.push_back(key);
    trim();
    if (asks) {
        updateSpinner();
        load(key, token, roomId, message);
    }
    return faces_.at(key).face;
}

void ReplyQuoteThumbnails::paint(QPainter& painter, const QRectF& box, const QString& roomId,
    const TimelineMessage& message, bool dark)
{
    paintReplyThumbnail(painter, box, faceFor(roomId, message, box.width()), dark);
}

QCoro::Task<void> ReplyQuoteThumbnails::load(QString key, quint64 token, QString roomId, TimelineMessage message)
{
    QPointer<ReplyQuoteThumbnails> self(this);
    std::shared_ptr<ReplyThumbnailSource> source = source_;
    std::optional<QByteArray> fetched = co_await fetchReplyThumbnailBytes(source, std::move(roomId), std::move(message));
    if (!self)
        co_return;
    auto found = self->faces_.find(key);
    // Dropped (and maybe asked again) meanwhile: the answer belongs to no face any more.
    if (found == self->faces_.end() || found->second.token != token)
        co_return;
    Kept& kept = found->second;
    kept.face.loading = false;
    if (fetched)
        kept.face.picture = decodeReplyThumbnail(*fetched, kept.side);
    self->updateSpinner();
    emit self->changed();
}

void ReplyQuoteThumbnails::touch(const QString& key)
{
    if (!order_.empty() && order_.back() == key)
        return;
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    order_.push_back(key);
}

void ReplyQuoteThumbnails::trim()
{
    while (int(order_.size()) > keptFaces_) {
        faces_.erase(order_.front());
        order_.pop_front();
    }
    updateSpinner();
}

void ReplyQuoteThumbnails::updateSpinner()
{
    const bool anyLoading = std::any_of(faces_.begin(), faces_.end(),
        [](const auto& entry) { return entry.second.face.loading; });
    if (anyLoading && !spin_.isActive())
        spin_.start();
    else if (!anyLoading && spin_.isActive())
        spin_.stop();
}

} // namespace zv
