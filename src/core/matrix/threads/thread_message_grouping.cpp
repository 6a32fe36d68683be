#include "core/matrix/threads/thread_message_grouping.h"

#include <cstdlib>

namespace zv {

bool ThreadMessageGrouping::isMediaMessage(const TimelineMessage& message)
{
    switch (message.type) {
    case MessageType::image:
    case MessageType::video:
    case MessageType::audio:
    case MessageType::file:
        return true;
    default:
        return message.mediaUrl && !message.mediaUrl->isEmpty();
    }
}

std::vector<ThreadMessageGroup> ThreadMessageGrouping::group(const std::vector<TimelineMessage>& messages)
{
    std::vector<ThreadMessageGroup> groups;
    if (messages.empty())
        return groups;
    std::vector<TimelineMessage> run{messages.front()};
    auto close = [&] {
        const bool notNotice = !run.front().isSystemNotice;
        groups.push_back({std::move(run), notNotice, notNotice});
        run.clear();
    };
    for (std::size_t i = 1; i < messages.size(); ++i) {
        const TimelineMessage& m = messages[i];
        const TimelineMessage& p = messages[i - 1];
        // The gap is measured to the direct predecessor, both ways: a clock skew backwards is a gap too.
        const bool cut = m.senderId != run.front().senderId
            || std::llabs(m.timestamp.toMSecsSinceEpoch() - p.timestamp.toMSecsSinceEpoch()) > kMaxGapMs
            || m.timestamp.date() != p.timestamp.date() || isMediaMessage(p) || p.isSystemNotice
            || isMediaMessage(m) || m.isSystemNotice;
        if (cut)
            close();
        run.push_back(m);
    }
    close();
    return groups;
}

} // namespace zv
