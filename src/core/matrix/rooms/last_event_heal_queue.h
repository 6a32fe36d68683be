#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace zv {

// The rooms waiting to have their last event healed: each room at most once per 180 s, rooms with unread
// first, at most two heals at a time; a heal that ends (however) lets the next one start. Main thread only.
class LastEventHealQueue
{
public:
    using Heal = std::function<QCoro::Task<void>(QString roomId)>;
    using Now = std::function<QDateTime()>;

    static constexpr int kMaxInFlight = 2;
    static constexpr qint64 kRetrySeconds = 180;

    LastEventHealQueue(Now now, Heal heal);
    ~LastEventHealQueue();
    LastEventHealQueue(const LastEventHealQueue&) = delete;
    LastEventHealQueue& operator=(const LastEventHealQueue&) = delete;

    // Queues the room unless it is queued or being healed, or was scheduled less than 180 s ago; then starts
    // what may run. False when the room was not queued.
    bool schedule(const QString& roomId, bool hasUnread);
    // Forgets the queue, the pending rooms and the attempt times (heals running finish and count out).
    void clear();

    QStringList queued() const;
    int inFlight() const { return *inFlight_; }
    bool isPending(const QString& roomId) const { return pending_.contains(roomId); }

private:
    void pump();

    Now now_;
    Heal heal_;
    std::deque<QString> queue_;
    QSet<QString> pending_;
    QHash<QString, QDateTime> attempts_;
    // Shared with the running heals, which may outlive the queue.
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
