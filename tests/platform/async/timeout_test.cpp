#include "platform/async/timeout.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using zv::platform::async::TimeoutError;
using zv::platform::async::withTimeout;
using zv::test::runTask;

namespace {

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value)
{
    co_await QCoro::sleepFor(delay);
    co_return value;
}

TEST(WithTimeout, GivesTheValueWhenWorkEndsFirst)
{
    EXPECT_EQ(runTask(withTimeout(valueAfter(10ms, 7), 2s)), 7);
}

TEST(WithTimeout, GivesAnImmediateValueEvenWithAZeroLimit)
{
    auto immediate = []() -> QCoro::Task<int> { co_return 3; };
    EXPECT_EQ(runTask(withTimeout(immediate(), 0ms)), 3);
}

TEST(WithTimeout, RethrowsTheWorksOwnException)
{
    auto failing = []() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        throw std::invalid_argument("bad");
    };
    EXPECT_THROW(runTask(withTimeout(failing(), 2s)), std::invalid_argument);
}

TEST(WithTimeout, ThrowsTimeoutErrorWhenTheLimitPassesFirst)
{
    const auto started = std::chrono::steady_clock::now();
    try {
        runTask(withTimeout(valueAfter(2s, 7), 30ms));
        FAIL() << "no time-out";
    } catch (const TimeoutError& error) {
        EXPECT_EQ(error.limit(), 30ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s); // did not wait for the work
}

// After the time-out the work runs on and ends with a value or an exception; that late outcome must land
// in live memory and then be freed, not leak or touch the finished caller.
TEST(WithTimeout, DropsTheLateOutcomeSafely)
{
    for (const bool lateFailure : {false, true}) {
        auto lateValue = std::make_shared<int>(42);
        std::weak_ptr<int> watch = lateValue;
        bool workEnded = false;
        // The work ends only when the test lets it, after the time-out was reported, however late the
        // machine runs the timers.
        QTimer release;
        release.setSingleShot(true);
        release.start(1h);
        auto slowWork = [&workEnded, &release,
                         lateFailure](std::shared_ptr<int> value) -> QCoro::Task<std::shared_ptr<int>> {
            co_await release;
            workEnded = true;
            if (lateFailure)
                throw std::runtime_error("late failure");
            co_return value;
        };

        EXPECT_THROW(runTask(withTimeout(slowWork(std::move(lateValue)), 10ms)), TimeoutError);
        EXPECT_FALSE(workEnded);
        release.start(0);
        for (int turn = 0; turn < 200 && !workEnded; ++turn)
            runTask(QCoro::sleepFor(5ms));
        EXPECT_TRUE(workEnded);
        EXPECT_TRUE(watch.expired()) << "the late value was not freed";
    }
}

} // namespace
