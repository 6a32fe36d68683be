#include "core/services/keyed_work_queue.h"

#include <QHash>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <exception>

namespace zv {

namespace {

// The shared result of one piece of work: every caller that scheduled it waits here. Completing it more than
// once has no effect. Waiters are resumed in the order they came; a waiter whose coroutine is destroyed
// before that leaves the list on its own.
class Outcome
{
public:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool queued = false;
    };

    bool isDone() const { return done_; }

    void complete(std::optional<std::any> value)
    {
        if (done_)
            return;
        value_ = std::move(value);
        finish();
    }

    void fail(std::exception_ptr error)
    {
        if (done_)
            return;
        error_ = std::move(error);
        finish();
    }

    void wait(Waiter* waiter)
    {
        waiter->queued = true;
        waiters_.push_back(waiter);
    }

    void forget(Waiter* waiter)
    {
        std::erase(waiters_, waiter);
        waiter->queued = false;
    }

    std::optional<std::any> result() const
    {
        if (error_)
            std::rethrow_exception(error_);
        return value_;
    }

private:
    void finish()
    {
        done_ = true;
        while (!waiters_.empty()) {
            Waiter* next = waiters_.front();
            waiters_.pop_front();
            next->queued = false;
            next->handle.resume();
        }
    }

    bool done_ = false;
    std::optional<std::any> value_;
    std::exception_ptr error_;
    std::deque<Waiter*> waiters_;
};

class OutcomeAwaiter : private Outcome::Waiter
{
public:
    explicit OutcomeAwaiter(std::shared_ptr<Outcome> outcome)
        : outcome_(std::move(outcome))
    {
    }
    OutcomeAwaiter(const OutcomeAwaiter&) = delete;
    OutcomeAwaiter& operator=(const OutcomeAwaiter&) = delete;
    ~OutcomeAwaiter()
    {
        if (queued)
            outcome_->forget(this);
    }

    bool await_ready() const { return outcome_->isDone(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        handle = awaiting;
        outcome_->wait(this);
    }
    std::optional<std::any> await_resume() const { return outcome_->result(); }

private:
    std::shared_ptr<Outcome> outcome_;
};

// What enqueue awaits. The compiler may copy an awaitable it is handed by reference, so this copyable handle
// makes the (non-copyable, address-stable) awaiter.
class AwaitOutcome
{
public:
    explicit AwaitOutcome(std::shared_ptr<Outcome> outcome)
        : outcome_(std::move(outcome))
    {
    }
    OutcomeAwaiter operator co_await() const { return OutcomeAwaiter(outcome_); }

private:
    std::shared_ptr<Outcome> outcome_;
};

} // namespace

struct KeyedWorkQueue::State : std::enable_shared_from_this<KeyedWorkQueue::State> {
    struct Work {
        QString name;
        int generation = 0;
        AnyTask task;
        std::shared_ptr<Outcome> outcome;
    };

    GenerationTest isCurrentGeneration;
    PauseTest isPaused;
    std::deque<std::shared_ptr<Work>> priorityLane;
    std::deque<std::shared_ptr<Work>> normalLane;
    QHash<QString, std::shared_ptr<Outcome>> pending; // "<generation>:<key>"
    int running = 0;
    bool closed = false;
    // Single-shot; "the pause timer exists" means it is active. Deleted later so that destroying the state from
    // inside its own timeout (a waiter resumed there drops the queue) is safe.
    std::unique_ptr<QTimer, void (*)(QTimer*)> pauseTimer{nullptr, [](QTimer* timer) {
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }};

    void dropPending(const Work& work)
    {
        const auto it = pending.constFind(work.name);
        if (it != pending.constEnd() && *it == work.outcome)
            pending.erase(it);
    }

    // The start step: starts queued work while a slot is free and the owner does not pause the queue.
    void drain()
    {
        const auto keepAlive = shared_from_this();
        while (!closed && running < kMaxRunning) {
            const bool hasWork = !priorityLane.empty() || !normalLane.empty();
            if (hasWork && isPaused && isPaused()) {
                if (!pauseTimer->isActive())
                    pauseTimer->start(kPauseRecheck);
                return;
            }
            auto& lane = !priorityLane.empty() ? priorityLane : normalLane;
            if (lane.empty())
                return;
            const std::shared_ptr<Work> work = std::move(lane.front());
            lane.pop_front();
            if (!isCurrentGeneration(work->generation)) {
                dropPending(*work);
                work->outcome->complete(std::nullopt);
                continue;
            }
            ++running;
            run(keepAlive, work);
        }
    }

    // Runs detached; holds the state so that the bookkeeping after the task is safe even when the queue went.
    static QCoro::Task<void> run(std::shared_ptr<State> self, std::shared_ptr<Work> work)
    {
        const AnyTask task = std::move(work->task);
        std::optional<std::any> value;
        std::exception_ptr error;
        try {
            value = co_await task();
        } catch (...) {
            error = std::current_exception();
        }
        if (!error && (self->closed || !self->isCurrentGeneration(work->generation)))
            value.reset();
        // Free the slot and the key before the callers resume, so that one scheduling the same key again
        // starts new work instead of getting this finished result.
        --self->running;
        self->dropPending(*work);
        self->drain();
        if (error)
            work->outcome->fail(error);
        else
            work->outcome->complete(std::move(value));
    }

    void cancelPending()
    {
        std::deque<std::shared_ptr<Work>> voided;
        voided.swap(priorityLane);
        for (auto& work : normalLane)
            voided.push_back(std::move(work));
        normalLane.clear();
        if (pauseTimer)
            pauseTimer->stop();
        for (const auto& work : voided)
            dropPending(*work);
        for (const auto& work : voided)
            work->outcome->complete(std::nullopt);
    }
};

KeyedWorkQueue::KeyedWorkQueue(GenerationTest isCurrentGeneration, PauseTest isPaused)
    : state_(std::make_shared<State>())
{
    state_->isCurrentGeneration = std::move(isCurrentGeneration);
    state_->isPaused = std::move(isPaused);
    state_->pauseTimer.reset(new QTimer);
    state_->pauseTimer->setSingleShot(true);
    QObject::connect(state_->pauseTimer.get(), &QTimer::timeout, [state = state_.get()] { state->drain(); });
}

KeyedWorkQueue::~KeyedWorkQueue()
{
    state_->closed = true;
    // The owner's tests may capture the owner; running tasks must not ask them any more.
    state_->isCurrentGeneration = [](int) { return false; };
    state_->isPaused = {};
    const auto state = state_;
    state->cancelPending();
}

void KeyedWorkQueue::cancelPending()
{
    const auto state = state_;
    state->cancelPending();
}

void KeyedWorkQueue::pump()
{
    state_->drain();
}

QCoro::Task<std::optional<std::any>> KeyedWorkQueue::enqueue(QString key, int generation, bool priority, AnyTask task)
{
    const auto state = state_;
    const QString name = QString::number(generation) + u':' + key;
    std::shared_ptr<Outcome> outcome = state->pending.value(name);
    if (!outcome) {
        outcome = std::make_shared<Outcome>();
        state->pending.insert(name, outcome);
        auto work = std::make_shared<State::Work>(State::Work{name, generation, std::move(task), outcome});
        (priority ? state->priorityLane : state->normalLane).push_back(std::move(work));
        state->drain();
    }
    // Named, not a temporary: GCC 12 destroys a temporary awaitable twice when the coroutine suspends on it.
    AwaitOutcome result(std::move(outcome));
    co_return co_await result;
}

} // namespace zv
