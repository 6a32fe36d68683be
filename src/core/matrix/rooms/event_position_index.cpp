#include "core/matrix/rooms/event_position_index.h"

namespace zv {

namespace {

// The very same event: an event's JSON never changes in place (a redaction, a decryption or a server echo
// makes a new one), so the same JSON means the same id.
bool sameEvent(const matrix::Event& a, const matrix::Event& b)
{
    return &a.json() == &b.json() && &a.original() == &b.original() && a.isDecrypted() == b.isDecrypted();
}

} // namespace

bool EventPositionIndex::update(const std::vector<matrix::Event>& events)
{
    lastInPlace_ = false;
    const size_t count = events.size();
    const size_t known = fromOldest_.size();
    if (!built_) {
        rebuild(events);
        return true;
    }
    // The events both lists share, from the oldest end on.
    size_t kept = 0;
    const size_t common = std::min(count, known);
    while (kept < common && sameEvent(events[count - 1 - kept], fromOldest_[kept]))
        ++kept;
    const size_t added = count - kept;
    const size_t dropped = known - kept;
    if (added == 0 && dropped == 0)
        return false;
    if (kept == 0 || added > kMaxFrontChanges || dropped > kMaxFrontChanges || (dropped > 0 && !unique_)) {
        rebuild(events);
        return true;
    }
    for (size_t place = known; place-- > kept;) {
        if (!idsFromOldest_[place].isEmpty())
            positions_.remove(idsFromOldest_[place]);
    }
    fromOldest_.resize(kept);
    idsFromOldest_.resize(kept);
    timestampsFromOldest_.resize(kept);
    // Every kept event moves by as many places as the newest end grew.
    const int shift = int(added) - int(dropped);
    if (shift != 0) {
        for (auto it = positions_.begin(); it != positions_.end(); ++it)
            it.value() += shift;
    }
    // From the oldest new event to the newest: a repeated id takes the newer event's index.
    for (size_t i = added; i-- > 0;) {
        const matrix::Event& event = events[i];
        QString id = event.id();
        if (!id.isEmpty()) {
            const auto slot = positions_.find(id);
            if (slot == positions_.end()) {
                positions_.insert(id, int(i));
            } else {
                slot.value() = int(i);
                unique_ = false;
            }
        }
        fromOldest_.push_back(event);
        idsFromOldest_.push_back(std::move(id));
        timestampsFromOldest_.push_back(event.originServerTs());
    }
    lastInPlace_ = true;
    return true;
}

void EventPositionIndex::rebuild(const std::vector<matrix::Event>& events)
{
    built_ = true;
    const size_t count = events.size();
    positions_.clear();
    positions_.reserve(qsizetype(count));
    fromOldest_.assign(events.rbegin(), events.rend());
    idsFromOldest_.assign(count, QString());
    timestampsFromOldest_.assign(count, 0);
    qsizetype named = 0;
    for (size_t i = 0; i < count; ++i) {
        QString id = events[i].id();
        if (!id.isEmpty()) {
            ++named;
            if (!positions_.contains(id))
                positions_.insert(id, int(i));
        }
        idsFromOldest_[count - 1 - i] = std::move(id);
        timestampsFromOldest_[count - 1 - i] = events[i].originServerTs();
    }
    unique_ = named == positions_.size();
}

} // namespace zv
