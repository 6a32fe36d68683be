#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <vector>

namespace zv {

// One run of a thread's replies drawn under a single avatar and sender name.
struct ThreadMessageGroup
{
    // In input order; never empty.
    std::vector<TimelineMessage> messages;
    // Both true exactly when the run's first message is not a system notice.
    bool showAvatar = true;
    bool showSenderName = true;
};

// Cuts a thread's replies (oldest first) into runs: consecutive replies of one sender, each at most 120 s from
// the one before it and on the same calendar date. Media messages and system notices always stand alone.
namespace ThreadMessageGrouping {
inline constexpr qint64 kMaxGapMs = 120'000;

std::vector<ThreadMessageGroup> group(const std::vector<TimelineMessage>& messages);
// Image, video, audio or file, or any message carrying a non-empty media URL.
bool isMediaMessage(const TimelineMessage& message);
}

} // namespace zv
