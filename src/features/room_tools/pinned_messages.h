#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// The pinned messages a room's pinned ids resolve to, in the pinned list's order, with how many ids showed
// nothing (not loaded, unknown or redacted).
struct ResolvedPins
{
    std::vector<TimelineMessage> messages;
    int hiddenCount = 0;
};

// Resolves pinned ids: first through the known messages (the service's cached ones, then the open timeline's,
// a later entry replacing an earlier one with the same event id), else through `lookup`. Redacted messages are
// dropped like unknown ids.
ResolvedPins resolvePinnedMessages(const QStringList& pinnedIds, const std::vector<TimelineMessage>& cached,
    const std::vector<TimelineMessage>& timeline,
    const std::function<std::optional<TimelineMessage>(const QString& eventId)>& lookup);

// The one-line summary of a pinned message's content.
QString pinnedMessageText(const TimelineMessage& message);

// The sender's name as a pinned card shows it: the display name, or the readable part of the Matrix id when the
// name is raw or invalid, else "Thành viên".
QString pinnedSenderName(const TimelineMessage& message);

bool isRedactedMessage(const TimelineMessage& message);

} // namespace zv
