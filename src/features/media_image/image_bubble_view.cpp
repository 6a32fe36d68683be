#include "features/media_image/image_bubble_view.h"

#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/media_image/chat_media_dimension_policy.h"

#include <algorithm>

namespace zv {

namespace {

QString keyOf(const QString& roomId, const TimelineMessage& message)
{
    return roomId + u'|' + (message.eventId.isEmpty() ? message.id : message.eventId);
}

} // namespace

ImageBubbleView::ImageBubbleView(int keptViews, QObject* parent)
    : BubbleMediaView(parent)
    , capacity_(std::max(1, keptViews))
{
}

ImageBubbleView::~ImageBubbleView() = default;

QSizeF ImageBubbleView::sizeFor(const BubbleRow& row, qreal maxWidth)
{
    // The conversation sets no limit of its own; a bubble narrower than the box scales it down, ratio kept.
    return ChatMediaDimensionPolicy::displaySize(row.message.mediaWidth, row.message.mediaHeight, maxWidth,
                                                 std::nullopt);
}

MatrixImageView& ImageBubbleView::viewFor(const BubbleRow& row)
{
    const QString key = keyOf(row.roomId, row.message);
    if (const auto found = byKey_.constFind(key); found != byKey_.cend()) {
        views_.splice(views_.begin(), views_, *found);
        views_.front().view->setMessage(row.message);
        return *views_.front().view;
    }
    auto view = std::make_unique<MatrixImageView>(row.roomId, row.message);
    const QString eventId = row.message.eventId.isEmpty() ? row.message.id : row.message.eventId;
    connect(view.get(), &MatrixImageView::changed, this, [this, eventId] { emit changed(eventId); });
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
    const auto found = byKey_.constFind(roomId + u'|' + eventId);
    return found == byKey_.cend() ? nullptr : (*found)->view.get();
}

void ImageBubbleView::paint(QPainter& painter, const QRectF& box, const BubbleRow& row, const AppThemeData& theme)
{
    MatrixImageView& view = viewFor(row);
    view.setLimits({box.width(), std::nullopt});
    view.paint(painter, box, theme);
}

void ImageBubbleView::activate(const BubbleRow& row, QWidget* context)
{
    viewFor(row).handleTap(context);
}

} // namespace zv
