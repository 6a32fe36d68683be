#include "core/matrix/rooms/last_event_heal_queue.h"

namespace zv {

LastEventHealQueue::LastEventHealQueue(Now now, Heal heal) : now_(std::move(now)), heal_(std::move(heal)) {}

LastEventHealQueue::~LastEventHealQueue()
{
    *alive_ = false;
}

bool LastEventHealQueue::schedule(const QString& roomId, bool hasUnread)
{
    if (roomId.isEmpty() || pending_.contains(roomId))
        return false;
    const QDateTime now = now_();
    const auto attempted = attempts_.constFind(roomId);
    if (attempted != attempts_.cend() && attempted->secsTo(now) < kRetrySeconds)
        return false;
    attempts_.insert(roomId, now);
    pending_.insert(roomId);
    if (hasUnread)
        queue_.push_front(roomId);
    else
        queue_.push_back(roomId);
    pump();
    return true;
}

void LastEventHealQueue::clear()
{
    queue_.clear();
    pending_.clear();
    attempts_.clear();
}

QStringList LastEventHealQueue::queued() const
{
    QStringList ids;
    for (const auto& id : queue_)
        ids.append(id);
    return ids;
}

void LastEventHealQueue::pump()
{
    while (*inFlight_ < kMaxInFlight && !queue_.empty()) {
        QString roomId = queue_.front();
        queue_.pop_front();
        ++*inFlight_;
        [](LastEventHealQueue* self, std::shared_ptr<bool> alive, std::shared_ptr<int> inFlight, Heal heal,
            QString id) -> QCoro::Task<void> {
            try {
                auto healing = heal(id);
                co_await std::move(healing);
            } catch (...) {
            }
            --*inFlight;
            if (!*alive)
                co_return;
            self->pending_.remove(id);
            self->pump();
        }(this, alive_, inFlight_, heal_, std::move(roomId));
    }
}

} // namespace zv
