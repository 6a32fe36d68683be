#include "features/chat_room/message_list/swipe_to_reply.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"

#include <cmath>

namespace zv {

bool SwipeToReply::isEnabledFor(const TimelineMessage& message)
{
    if (message.isCallEntry() || message.isSystemNotice || message.isRedacted)
        return false;
    if (MessageBubbleRules::classify(message, false).undecryptable)
        return false;
    return MatrixRoomServiceImpl::canReplyTo(message);
}

qreal SwipeToReply::progress() const
{
    return qBound<qreal>(0, std::abs(offset_) / kThreshold, 1);
}

bool SwipeToReply::update(qreal dx)
{
    offset_ = qBound(-kMaxOffset, offset_ + kTravelFactor * dx, kMaxOffset);
    const bool past = std::abs(offset_) >= kThreshold;
    if (past == thresholdReached_)
        return false;
    thresholdReached_ = past;
    return true;
}

bool SwipeToReply::end()
{
    const bool reply = std::abs(offset_) >= kThreshold;
    offset_ = 0;
    thresholdReached_ = false;
    return reply;
}

void SwipeToReply::cancel()
{
    offset_ = 0;
    thresholdReached_ = false;
}

} // namespace zv
