#include "core/services/keyed_work_queue.h"

#include "tests/support/run_task.h"

#include <QSet>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <map>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using zv::KeyedWorkQueue;

// Tasks that run until the test releases them, recording when they start and how many run at once. A release
// resumes the task at once, so the queue's bookkeeping is done when release() returns.
class Jobs
{
public:
    QStringList started;
    int running = 0;
    int mostRunning = 0;
    QSet<QString> failing;

    std::function<QCoro::Task<int>()> job(const QString& name, int value)
    {
        return [this, name, value]() -> QCoro::Task<int> {
            started.append(name);
            mostRunning = std::max(mostRunning, ++running);
            // Named: GCC 12 destroys a temporary awaitable twice when the coroutine suspends on it.
            WaitFor wait{gate(name)};
            co_await wait;
            --running;
            if (failing.contains(name))
                throw std::runtime_error(name.toStdString());
            co_return value;
        };
    }

    void release(const QString& name)
    {
        const auto released = gate(name);
        released->open = true;
        if (auto waiter = std::exchange(released->waiter, {}))
            waiter.resume();
    }

private:
    struct Gate {
        bool open = false;
        std::coroutine_handle<> waiter;
    };
    // The compiler may copy the awaitable it is given, so the awaiter only refers to its gate.
    struct WaitFor {
        std::shared_ptr<Gate> gate;

        bool await_ready() const { return gate->open; }
        void await_suspend(std::coroutine_handle<> awaiting) { gate->waiter = awaiting; }
        void await_resume() const {}
    };

    std::shared_ptr<Gate> gate(const QString& name)
    {
        auto& slot = gates_[name];
        if (!slot)
            slot = std::make_shared<Gate>();
        return slot;
    }

    std::map<QString, std::shared_ptr<Gate>> gates_;
};

class KeyedWorkQueueTest : public ::testing::Test
{
protected:
    QCoro::Task<std::optional<int>> schedule(const QString& key, int value, bool priority = false)
    {
        return queue_->schedule<int>(key, jobs_.job(key, value), generation_, priority);
    }

    Jobs jobs_;
    int generation_ = 3;
    bool paused_ = false;
    int pauseChecks_ = 0;
    std::unique_ptr<KeyedWorkQueue> queue_ = std::make_unique<KeyedWorkQueue>(
        [this](int generation) { return generation == generation_; },
        [this] {
            ++pauseChecks_;
            return paused_;
        });
};

TEST_F(KeyedWorkQueueTest, RunsAtMostTwoTasksAtOnce)
{
    auto a = schedule(u"a"_s, 1);
    auto b = schedule(u"b"_s, 2);
    auto c = schedule(u"c"_s, 3);
    EXPECT_EQ(jobs_.started, QStringList({u"a"_s, u"b"_s}));

    jobs_.release(u"b"_s);
    EXPECT_EQ(jobs_.started, QStringList({u"a"_s, u"b"_s, u"c"_s}));
    jobs_.release(u"a"_s);
    jobs_.release(u"c"_s);

    EXPECT_EQ(zv::test::runTask(std::move(a)), 1);
    EXPECT_EQ(zv::test::runTask(std::move(b)), 2);
    EXPECT_EQ(zv::test::runTask(std::move(c)), 3);
    EXPECT_EQ(jobs_.mostRunning, 2);
}

TEST_F(KeyedWorkQueueTest, SharesOneRunPerKeyAndGeneration)
{
    KeyedWorkQueue queue([](int) { return true; }); // every generation counts as current here
    auto first = queue.schedule<int>(u"room"_s, jobs_.job(u"room"_s, 1), 3);
    int secondRuns = 0;
    auto second = queue.schedule<int>(u"room"_s, [&]() -> QCoro::Task<int> {
        ++secondRuns;
        co_return 2;
    }, 3);
    auto otherGeneration = queue.schedule<int>(u"room"_s, jobs_.job(u"room@4"_s, 4), 4);
    EXPECT_EQ(jobs_.started, QStringList({u"room"_s, u"room@4"_s}));

    jobs_.release(u"room"_s);
    jobs_.release(u"room@4"_s);
    EXPECT_EQ(zv::test::runTask(std::move(first)), 1);
    EXPECT_EQ(zv::test::runTask(std::move(second)), 1);
    EXPECT_EQ(secondRuns, 0);
    EXPECT_EQ(zv::test::runTask(std::move(otherGeneration)), 4);

    // Once finished, the same key and generation starts new work.
    auto again = queue.schedule<int>(u"room"_s, jobs_.job(u"room"_s, 5), 3);
    EXPECT_EQ(jobs_.started.size(), 3);
    EXPECT_EQ(zv::test::runTask(std::move(again)), 5);
}

TEST_F(KeyedWorkQueueTest, StartsPriorityWorkFirstWhenASlotFrees)
{
    auto a = schedule(u"a"_s, 1);
    auto b = schedule(u"b"_s, 2);
    auto normal = schedule(u"normal"_s, 3);
    auto urgent = schedule(u"urgent"_s, 4, true);
    // Asking again with priority does not move work already waiting in the normal lane.
    auto normalAgain = schedule(u"normal"_s, 30, true);

    jobs_.release(u"a"_s);
    EXPECT_EQ(jobs_.started.last(), u"urgent"_s);
    jobs_.release(u"b"_s);
    EXPECT_EQ(jobs_.started.last(), u"normal"_s);

    jobs_.release(u"normal"_s);
    jobs_.release(u"urgent"_s);
    EXPECT_EQ(zv::test::runTask(std::move(normal)), 3);
    EXPECT_EQ(zv::test::runTask(std::move(normalAgain)), 3);
    EXPECT_EQ(zv::test::runTask(std::move(urgent)), 4);
}

TEST_F(KeyedWorkQueueTest, VoidsWorkOfAnOlderGeneration)
{
    auto running = schedule(u"running"_s, 1);
    auto other = schedule(u"other"_s, 2);
    auto queued = schedule(u"queued"_s, 3);

    generation_ = 4;
    jobs_.release(u"other"_s);
    // The queued work was dropped without running; the finished one arrived under a stale generation.
    EXPECT_EQ(zv::test::runTask(std::move(queued)), std::nullopt);
    EXPECT_EQ(zv::test::runTask(std::move(other)), std::nullopt);
    EXPECT_FALSE(jobs_.started.contains(u"queued"_s));

    jobs_.release(u"running"_s);
    EXPECT_EQ(zv::test::runTask(std::move(running)), std::nullopt);
}

TEST_F(KeyedWorkQueueTest, AFailureFailsOnlyItsOwnWork)
{
    jobs_.failing.insert(u"bad"_s);
    auto bad = schedule(u"bad"_s, 1);
    auto good = schedule(u"good"_s, 2);
    auto next = schedule(u"next"_s, 3);

    jobs_.release(u"bad"_s);
    EXPECT_THROW(zv::test::runTask(std::move(bad)), std::runtime_error);
    EXPECT_EQ(jobs_.started.last(), u"next"_s);
    jobs_.release(u"good"_s);
    jobs_.release(u"next"_s);
    EXPECT_EQ(zv::test::runTask(std::move(good)), 2);
    EXPECT_EQ(zv::test::runTask(std::move(next)), 3);
}

TEST_F(KeyedWorkQueueTest, WaitsWhilePausedAndLooksAgainEvery250Ms)
{
    auto running = schedule(u"running"_s, 1);
    paused_ = true;
    auto waiting = schedule(u"waiting"_s, 2);
    EXPECT_EQ(jobs_.started, QStringList({u"running"_s}));

    // Running work is not held back by the pause.
    jobs_.release(u"running"_s);
    EXPECT_EQ(zv::test::runTask(std::move(running)), 1);

    pauseChecks_ = 0;
    QTest::qWait(640);
    EXPECT_GE(pauseChecks_, 2);
    EXPECT_LE(pauseChecks_, 3);
    EXPECT_EQ(jobs_.started, QStringList({u"running"_s}));

    // The next tick sees the pause gone.
    paused_ = false;
    QTest::qWait(300);
    EXPECT_EQ(jobs_.started.last(), u"waiting"_s);
    jobs_.release(u"waiting"_s);
    EXPECT_EQ(zv::test::runTask(std::move(waiting)), 2);
}

TEST_F(KeyedWorkQueueTest, PumpStartsWorkAsSoonAsThePauseEnds)
{
    paused_ = true;
    auto waiting = schedule(u"waiting"_s, 2);
    queue_->pump();
    EXPECT_TRUE(jobs_.started.isEmpty());

    paused_ = false;
    queue_->pump();
    EXPECT_EQ(jobs_.started, QStringList({u"waiting"_s}));
    jobs_.release(u"waiting"_s);
    EXPECT_EQ(zv::test::runTask(std::move(waiting)), 2);
}

TEST_F(KeyedWorkQueueTest, CancelPendingVoidsQueuedWorkOnly)
{
    auto a = schedule(u"a"_s, 1);
    auto b = schedule(u"b"_s, 2);
    auto c = schedule(u"c"_s, 3);
    auto d = schedule(u"d"_s, 4, true);

    queue_->cancelPending();
    EXPECT_EQ(zv::test::runTask(std::move(c)), std::nullopt);
    EXPECT_EQ(zv::test::runTask(std::move(d)), std::nullopt);

    // A key that was cancelled starts new work when scheduled again.
    jobs_.release(u"a"_s);
    auto cAgain = schedule(u"c"_s, 30);
    EXPECT_EQ(jobs_.started, QStringList({u"a"_s, u"b"_s, u"c"_s}));
    jobs_.release(u"b"_s);
    jobs_.release(u"c"_s);
    EXPECT_EQ(zv::test::runTask(std::move(a)), 1);
    EXPECT_EQ(zv::test::runTask(std::move(b)), 2);
    EXPECT_EQ(zv::test::runTask(std::move(cAgain)), 30);
}

TEST_F(KeyedWorkQueueTest, CancelPendingStopsThePauseRecheck)
{
    paused_ = true;
    auto waiting = schedule(u"waiting"_s, 2);
    queue_->cancelPending();
    EXPECT_EQ(zv::test::runTask(std::move(waiting)), std::nullopt);

    pauseChecks_ = 0;
    QTest::qWait(400);
    EXPECT_EQ(pauseChecks_, 0);
}

TEST_F(KeyedWorkQueueTest, DestroyingTheQueueVoidsItsWork)
{
    auto running = schedule(u"running"_s, 1);
    schedule(u"other"_s, 2);
    auto queued = schedule(u"queued"_s, 3);

    queue_.reset();
    EXPECT_EQ(zv::test::runTask(std::move(queued)), std::nullopt);
    jobs_.release(u"running"_s);
    EXPECT_EQ(zv::test::runTask(std::move(running)), std::nullopt);
    jobs_.release(u"other"_s);
    EXPECT_FALSE(jobs_.started.contains(u"queued"_s));
}

} // namespace
