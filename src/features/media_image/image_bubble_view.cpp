#include "features/media_image/image_bubble_view.h"

#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/media_image/chat_media_dimension_policy.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString idOf(const TimelineMessage& message)
{
    return message.eventId.isEmpty() ? message.id : message.eventId;
}

QString keyOf(const QString& roomId, const QString& eventId)
{
    return roomId + u'|' + eventId;
}

} // namespace

ImageBubbleView::ImageBubbleView(int keptViews, QObject* parent)
    : BubbleMediaEmbed(parent)
    , capacity_(std::max(1, keptViews))
{
}

ImageBubbleView::~ImageBubbleView() = default;

QSizeF ImageBubbleView::sizeFor(const QString&, const TimelineMessage& message, qreal available) const
{
    // The conversation sets no limit of its own; a bubble narrower than the box scales it down, ratio kept.
    return ChatMediaDimensionPolicy::displaySize(message.mediaWidth, message.mediaHeight, available, std::nullopt);
}

quint64 ImageBubbleView::revision(const QString&, const TimelineMessage& message) const
{
    if (message.type != MessageType::image)
        return 0;
    return quint64(qHashMulti(0, message.mediaWidth.value_or(-1), message.mediaHeight.value_or(-1)));
}

MatrixImageView& ImageBubbleView::viewFor(const QString& roomId, const TimelineMessage& message) const
{
    const QString eventId = idOf(message);
    const QString key = keyOf(roomId, eventId);
    if (const auto found = byKey_.constFind(key); found != byKey_.cend()) {
        views_.splice(views_.begin(), views_, *found);
        views_.front().view->setMessage(message);
        return *views_.front().view;
    }
    auto view = std::make_unique<MatrixImageView>(roomId, message);
    auto* self = const_cast<ImageBubbleView*>(this);
    connect(view.get(), &MatrixImageView::changed, self, &BubbleMediaEmbed::changed);
    views_.push_front(Kept{key, std::move(view)});
    byKey_.insert(key, views_.begin());
    while (int(views_.size()) > capacity_) {
        byKey_.remove(views_.back().key);
        views_.pop_back();
    }
    return *views_.front().view;
}

MatrixImageView* ImageBubbleView::keptView(const QString& roomId, const QString& eventId) const
{
    const auto found = byKey_.constFind(keyOf(roomId, eventId));
    return found == byKey_.cend() ? nullptr : (*found)->view.get();
}

void ImageBubbleView::paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
                            const AppThemeData& theme) const
{
    MatrixImageView& view = viewFor(roomId, message);
    view.setLimits({box.width(), std::nullopt});
    view.paint(painter, box, theme);
}

std::optional<BubbleHit> ImageBubbleView::hitTest(const QString&, const TimelineMessage& message, const QRectF& box,
                                                  const QPointF&) const
{
    return BubbleHit{BubbleAction::media, QString::fromLatin1(kHitPrefix) + idOf(message), box.toAlignedRect(), {}};
}

void ImageBubbleView::activate(QWidget* context, const QString& roomId, const TimelineMessage& message,
                               const BubbleHit& hit)
{
    // Every installed view hears every media tap: only this view's own hits are its to carry out.
    if (hit.payload != QString::fromLatin1(kHitPrefix) + idOf(message))
        return;
    viewFor(roomId, message).handleTap(context);
}

} // namespace zv
