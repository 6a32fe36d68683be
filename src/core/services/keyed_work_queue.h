#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zv {

// Runs asynchronous work identified by a text key, at most two tasks at a time, with a priority lane and a
// normal lane. Work of one key and session generation runs once however many callers schedule it, and they
// all get its result. Work whose generation stops being current is dropped before it starts, and a result
// that arrives after the generation changed becomes none. While the owner's pause test answers true, queued
// work waits (running work goes on) and the test is asked again every 250 ms, or at once through pump().
//
// Main thread only. Destroying the queue voids the work that has not started; results of running tasks then
// arrive as none, since the owner's generation test can no longer be asked.
class KeyedWorkQueue
{
public:
    static constexpr int kMaxRunning = 2;
    static constexpr std::chrono::milliseconds kPauseRecheck{250};

    using GenerationTest = std::function<bool(int generation)>;
    using PauseTest = std::function<bool()>;

    // `isCurrentGeneration` tells whether a generation is still the owner's current session generation;
    // `isPaused` may be empty (never paused).
    explicit KeyedWorkQueue(GenerationTest isCurrentGeneration, PauseTest isPaused = {});
    ~KeyedWorkQueue();

    KeyedWorkQueue(const KeyedWorkQueue&) = delete;
    KeyedWorkQueue& operator=(const KeyedWorkQueue&) = delete;

    // The task's value; none when the work was dropped, cancelled or finished under a stale generation; or the
    // task's exception. When work of the same key and generation is already queued or running, its result is
    // given and `task` is not used (a later priority call does not move that work to the priority lane). All
    // callers of one key and generation must ask for the same T.
    template <class T>
    QCoro::Task<std::optional<T>> schedule(QString key, std::function<QCoro::Task<T>()> task, int generation,
        bool priority = false)
    {
        static_assert(!std::is_void_v<T>, "work gives a value; use bool or std::monostate for none");
        AnyTask erased = [task = std::move(task)]() -> QCoro::Task<std::any> { co_return std::any(co_await task()); };
        std::optional<std::any> value = co_await enqueue(std::move(key), generation, priority, std::move(erased));
        if (!value)
            co_return std::nullopt;
        co_return std::any_cast<T>(std::move(*value));
    }

    // Voids all queued work that has not started (its callers get none) and stops the pause re-check;
    // running tasks go on.
    void cancelPending();

    // Runs the start step now; the owner calls it when its pause condition may have ended.
    void pump();

private:
    using AnyTask = std::function<QCoro::Task<std::any>()>;
    struct State;

    QCoro::Task<std::optional<std::any>> enqueue(QString key, int generation, bool priority, AnyTask task);

    std::shared_ptr<State> state_;
};

} // namespace zv
