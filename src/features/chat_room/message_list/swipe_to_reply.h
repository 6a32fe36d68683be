#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QtGlobal>

namespace zv {

// The horizontal drag of one message row that puts the composer into reply mode: the row follows 0.72 of the
// pointer's travel, at most kMaxOffset either way; released at kThreshold or beyond, it replies. Both directions
// count. The view paints the offset and the reply circle from this state and animates the return to rest.
class SwipeToReply
{
public:
    static constexpr qreal kTravelFactor = 0.72;
    static constexpr qreal kMaxOffset = 58;
    static constexpr qreal kThreshold = 42;
    // The reply circle shows past this offset.
    static constexpr qreal kFeedbackFrom = 4;
    static constexpr int kReturnMs = 180;

    // Whether a row may be swiped: a message the server holds (sent or synced, a server event id), neither
    // undecryptable nor recalled, and not a call entry or a system notice.
    static bool isEnabledFor(const TimelineMessage& message);

    qreal offset() const { return offset_; }
    bool thresholdReached() const { return thresholdReached_; }
    // The circle's progress towards the threshold, 0 to 1.
    qreal progress() const;

    // The pointer moved `dx` pixels sideways; true when the threshold flag changed (set: a light haptic tap on
    // devices that have one).
    bool update(qreal dx);
    // The drag ended: the offset and the flag reset; true when the row was released at the threshold or beyond.
    bool end();
    // The drag was cancelled: back to rest, no reply.
    void cancel();

private:
    qreal offset_ = 0;
    bool thresholdReached_ = false;
};

} // namespace zv
