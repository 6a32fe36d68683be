#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;

namespace zv {

// The picture of a replied-to media message inside a bubble's reply quote, painted from the state the
// application keeps per replied-to event (no widget per row). Without one installed, quotes show no picture.
class BubbleReplyThumbnails : public QObject
{
    Q_OBJECT

public:
    // The side of the square a quote draws, in logical pixels.
    static constexpr qreal kSide = 36;

    using QObject::QObject;

    // Paints the thumbnail of `message` (the replied-to one) into the square `box`; its bytes are asked for the
    // first time it is painted.
    virtual void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
                       bool dark) = 0;

    // The one the application installed (null for none); installing null removes it.
    static BubbleReplyThumbnails* installed();
    static void install(std::shared_ptr<BubbleReplyThumbnails> thumbnails);

signals:
    // A thumbnail shows something new: repaint.
    void changed();
};

} // namespace zv
