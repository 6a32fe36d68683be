#include "platform/async/shared_task.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <coroutine>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using zv::platform::async::SharedTask;
using zv::test::runTask;

namespace {

// A service whose loading must run once however many callers ask for it.
class OnceService
{
public:
    explicit OnceService(bool fail = false)
        : fail_(fail)
    {
    }

    QCoro::Task<std::string> load()
    {
        if (!loaded_.isValid())
            loaded_ = SharedTask<std::string>(doLoad());
        co_return co_await loaded_;
    }

    int runs() const { return runs_; }
    bool finished() const { return loaded_.isFinished(); }

private:
    QCoro::Task<std::string> doLoad()
    {
        ++runs_;
        co_await QCoro::sleepFor(20ms);
        if (fail_)
            throw std::runtime_error("tải thất bại");
        co_return std::string(64, 'x'); // long enough that a moved-from copy would show as empty
    }

    bool fail_;
    int runs_ = 0;
    SharedTask<std::string> loaded_;
};

// Awaits every task in turn, turning each outcome into text so values and errors compare alike.
QCoro::Task<std::vector<std::string>> outcomes(std::vector<QCoro::Task<std::string>> tasks)
{
    std::vector<std::string> results;
    for (auto& task : tasks) {
        try {
            results.push_back(co_await std::move(task));
        } catch (const std::runtime_error& error) {
            results.push_back(std::string("error: ") + error.what());
        }
    }
    co_return results;
}

TEST(SharedTask, ManyAwaitersGetOneRunAndTheSameValue)
{
    OnceService service;
    std::vector<QCoro::Task<std::string>> callers;
    for (int i = 0; i < 3; ++i)
        callers.push_back(service.load());
    for (const auto& caller : callers)
        EXPECT_FALSE(caller.isReady()); // all three are waiting at the same time

    const auto results = runTask(outcomes(std::move(callers)));

    EXPECT_EQ(service.runs(), 1);
    EXPECT_EQ(results, std::vector<std::string>(3, std::string(64, 'x')));
}

TEST(SharedTask, LateAwaiterGetsTheStoredValueWithoutAnotherRun)
{
    OnceService service;
    EXPECT_EQ(runTask(service.load()), std::string(64, 'x'));
    ASSERT_TRUE(service.finished());

    auto late = service.load();
    EXPECT_TRUE(late.isReady()); // no suspension: the value is already there
    EXPECT_EQ(runTask(std::move(late)), std::string(64, 'x'));
    EXPECT_EQ(service.runs(), 1);
}

TEST(SharedTask, ExceptionReachesEveryAwaiterIncludingLateOnes)
{
    OnceService service(/*fail=*/true);
    std::vector<QCoro::Task<std::string>> callers;
    callers.push_back(service.load());
    callers.push_back(service.load());
    auto results = runTask(outcomes(std::move(callers)));

    std::vector<QCoro::Task<std::string>> late;
    late.push_back(service.load());
    results.push_back(runTask(outcomes(std::move(late))).front());

    EXPECT_EQ(service.runs(), 1);
    EXPECT_EQ(results, std::vector<std::string>(3, "error: tải thất bại"));
}

TEST(SharedTask, VoidWorkIsSharedToo)
{
    int runs = 0;
    auto work = [&runs]() -> QCoro::Task<void> {
        ++runs;
        co_await QCoro::sleepFor(10ms);
    };
    SharedTask<void> shared(work());
    auto waitTwice = [shared]() -> QCoro::Task<void> {
        co_await shared;
        co_await shared;
    };
    runTask(waitTwice());
    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(runs, 1);
}

TEST(SharedTask, OutcomeOutlivesTheOwnerWhileSomeoneAwaits)
{
    auto owner = std::make_unique<SharedTask<int>>([]() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(20ms);
        co_return 7;
    }());
    auto awaiting = [](SharedTask<int> shared) -> QCoro::Task<int> { co_return co_await shared; }(*owner);
    owner.reset(); // the service that held it is gone

    EXPECT_EQ(runTask(std::move(awaiting)), 7);
}

TEST(SharedTask, AwaitingAnEmptySharedTaskThrows)
{
    auto awaitEmpty = []() -> QCoro::Task<int> { co_return co_await SharedTask<int>(); };
    EXPECT_THROW(runTask(awaitEmpty()), std::logic_error);
}

// A coroutine whose owner destroys its frame while it is suspended, as the owner of a generator may.
struct OwnedCoroutine {
    struct promise_type {
        OwnedCoroutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() { std::terminate(); }
    };

    std::coroutine_handle<promise_type> handle;

    OwnedCoroutine(std::coroutine_handle<promise_type> h)
        : handle(h)
    {
    }
    OwnedCoroutine(OwnedCoroutine&& other) noexcept
        : handle(std::exchange(other.handle, {}))
    {
    }
    OwnedCoroutine(const OwnedCoroutine&) = delete;
    ~OwnedCoroutine() { destroy(); }
    void destroy()
    {
        if (handle)
            std::exchange(handle, {}).destroy();
    }
};

OwnedCoroutine awaitInto(SharedTask<int> shared, int& seen)
{
    seen = co_await shared;
}

TEST(SharedTask, AwaiterDestroyedBeforeCompletionIsNeverResumed)
{
    SharedTask<int> shared([]() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(20ms);
        co_return 5;
    }());
    int destroyedSeen = -1;
    int keptSeen = -1;
    OwnedCoroutine destroyed = awaitInto(shared, destroyedSeen);
    OwnedCoroutine kept = awaitInto(shared, keptSeen);
    destroyed.destroy(); // its frame is freed while it waits

    auto awaitShared = [shared]() -> QCoro::Task<int> { co_return co_await shared; };
    EXPECT_EQ(runTask(awaitShared()), 5);

    EXPECT_EQ(keptSeen, 5);
    EXPECT_EQ(destroyedSeen, -1);
    EXPECT_TRUE(kept.handle.done());
}

} // namespace
