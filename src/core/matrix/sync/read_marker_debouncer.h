#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// Keeps the read-marker requests of each room apart: the event id last sent for a room is never sent again,
// and a new one that comes within a second of the room's last send is held back as the room's pending id
// (a later one replaces it), for the room service to send when its flush timer fires. Main thread only.
class ReadMarkerDebouncer
{
public:
    static constexpr std::chrono::milliseconds kWindow{1000};

    // now: the clock the window is measured on (the room service's clock).
    explicit ReadMarkerDebouncer(std::function<QDateTime()> now);

    // Whether a read marker for this event may go out now. An id held back is recorded as the room's pending
    // id; one that may go now drops the pending id. Exactly one window after the last send counts as "may".
    bool shouldSendNow(const QString& roomId, const QString& eventId);
    // Records a completed send; clears the pending id when it is this event.
    void markSent(const QString& roomId, const QString& eventId);
    std::optional<QString> pendingEventId(const QString& roomId) const;
    // Forgets every room (the account changed).
    void reset();

private:
    std::function<QDateTime()> now_;
    QHash<QString, QString> lastSentEventIds_;
    QHash<QString, QDateTime> lastSentAt_;
    QHash<QString, QString> pendingEventIds_;
};

} // namespace zv
