#include "core/matrix/sync/read_marker_debouncer.h"

#include <utility>

namespace zv {

ReadMarkerDebouncer::ReadMarkerDebouncer(std::function<QDateTime()> now)
    : now_(std::move(now))
{
}

bool ReadMarkerDebouncer::shouldSendNow(const QString& roomId, const QString& eventId)
{
    if (eventId.isEmpty())
        return false;
    const auto last = lastSentEventIds_.constFind(roomId);
    if (last != lastSentEventIds_.constEnd() && *last == eventId)
        return false;
    const auto sentAt = lastSentAt_.constFind(roomId);
    if (sentAt == lastSentAt_.constEnd())
        return true;
    if (sentAt->msecsTo(now_()) < kWindow.count()) {
        pendingEventIds_.insert(roomId, eventId);
        return false;
    }
    pendingEventIds_.remove(roomId);
    return true;
}

void ReadMarkerDebouncer::markSent(const QString& roomId, const QString& eventId)
{
    lastSentEventIds_.insert(roomId, eventId);
    lastSentAt_.insert(roomId, now_());
    const auto pending = pendingEventIds_.constFind(roomId);
    if (pending != pendingEventIds_.constEnd() && *pending == eventId)
        pendingEventIds_.remove(roomId);
}

std::optional<QString> ReadMarkerDebouncer::pendingEventId(const QString& roomId) const
{
    const auto pending = pendingEventIds_.constFind(roomId);
    if (pending == pendingEventIds_.constEnd())
        return std::nullopt;
    return *pending;
}

void ReadMarkerDebouncer::reset()
{
    lastSentEventIds_.clear();
    lastSentAt_.clear();
    pendingEventIds_.clear();
}

} // namespace zv
