#pragma once

#include "platform/matrix/model/event.h"

#include <QHash>
#include <QString>

#include <vector>

namespace zv {

// Event id -> index in a room's open timeline (newest first; the first index of a repeated id; events without
// an id left out), kept up to date as the timeline changes. A list that differs from the last one only in a few
// of its newest events (a new message, the echo of a send, the server's answer to it) is followed in place:
// the ids of the unchanged events are not read again. Any other list is indexed whole.
class EventPositionIndex
{
public:
    // Most newest events dropped or added that are followed in place.
    static constexpr size_t kMaxFrontChanges = 64;

    // Brings the index to `events`; true when it changed.
    bool update(const std::vector<matrix::Event>& events);
    const QHash<QString, int>& positions() const { return positions_; }
    // The origin_server_ts of the event at `index` (newest first) of the last list, read once per event.
    qint64 timestampAt(size_t index) const { return timestampsFromOldest_[timestampsFromOldest_.size() - 1 - index]; }
    // Whether the last update was followed in place (tests).
    bool lastUpdateInPlace() const { return lastInPlace_; }

private:
    void rebuild(const std::vector<matrix::Event>& events);

    bool built_ = false;
    bool lastInPlace_ = false;
    // Whether no id is listed twice: only then are dropped ids removed in place.
    bool unique_ = true;
    // The indexed events from the oldest on, each with its id: the newest end is where lists change.
    std::vector<matrix::Event> fromOldest_;
    std::vector<QString> idsFromOldest_;
    std::vector<qint64> timestampsFromOldest_;
    QHash<QString, int> positions_;
};

} // namespace zv
