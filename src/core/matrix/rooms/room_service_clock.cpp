#include "core/matrix/rooms/room_service_clock.h"

#include <QTimer>

#include <algorithm>

namespace zv {

namespace {

class QtTimerHandle final : public RoomServiceTimer
{
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback)
        : callback_(std::move(callback))
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            // The callback may destroy this handle: move it out first.
            auto callback = std::move(callback_);
            callback_ = nullptr;
            if (callback)
                callback();
        });
        timer_.start(delay);
    }

    void cancel() override
    {
        timer_.stop();
        callback_ = nullptr;
    }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> callback_;
};

} // namespace

QDateTime SystemRoomServiceClock::now() const
{
    return QDateTime::currentDateTime();
}

std::unique_ptr<RoomServiceTimer> SystemRoomServiceClock::startTimer(std::chrono::milliseconds delay,
    std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(delay, std::move(callback));
}

struct ManualRoomServiceClock::Entry
{
    QDateTime due;
    quint64 sequence = 0;
    std::function<void()> callback;
    bool active = true;
};

class ManualRoomServiceClock::Handle final : public RoomServiceTimer
{
public:
    explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Handle() override { cancel(); }

    void cancel() override
    {
        entry_->active = false;
        entry_->callback = nullptr;
    }
    bool isActive() const override { return entry_->active; }

private:
    std::shared_ptr<Entry> entry_;
};

ManualRoomServiceClock::ManualRoomServiceClock(QDateTime start) : now_(std::move(start)) {}

ManualRoomServiceClock::~ManualRoomServiceClock() = default;

std::unique_ptr<RoomServiceTimer> ManualRoomServiceClock::startTimer(std::chrono::milliseconds delay,
    std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->due = now_.addMSecs(delay.count());
    entry->sequence = nextSequence_++;
    entry->callback = std::move(callback);
    entries_.push_back(entry);
    return std::make_unique<Handle>(std::move(entry));
}

void ManualRoomServiceClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = now_.addMSecs(by.count());
    for (;;) {
        std::erase_if(entries_, [](const auto& entry) { return !entry->active; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->due < b->due || (a->due == b->due && a->sequence < b->sequence);
        });
        if (next == entries_.end() || (*next)->due > target)
            break;
        auto entry = *next;
        entries_.erase(next);
        now_ = std::max(now_, entry->due);
        entry->active = false;
        auto callback = std::move(entry->callback);
        entry->callback = nullptr;
        if (callback)
            callback();
    }
    now_ = target;
}

int ManualRoomServiceClock::pendingTimers() const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->active; }));
}

} // namespace zv
