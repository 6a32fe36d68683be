// The bounded parallel map of the room service: at most four tasks at once (fewer with fewer items), each item
// once, the results in the items' order whatever order the tasks end in, and a failed task's slot empty while
// the rest still run.
#include "core/matrix/rooms/run_bounded_parallel.h"

#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace zv::test {
namespace {

struct BoundedCase
{
    const char* name;
    int items;
    // The item whose task fails (-1: none).
    int failing;
    int expectedPeak;
};

class BoundedParallel : public ::testing::TestWithParam<BoundedCase>
{
};

TEST_P(BoundedParallel, KeepsTheOrderRunsAtMostFourAndLeavesAFailedSlotEmpty)
{
    const BoundedCase& c = GetParam();
    std::vector<int> items;
    for (int i = 0; i < c.items; ++i)
        items.push_back(i);
    int running = 0;
    int peak = 0;
    std::vector<int> started;
    std::vector<int> finished;
    // Later items end sooner, so the tasks end out of order.
    std::function<QCoro::Task<std::optional<QString>>(const int&)> task =
        [&](const int& item) -> QCoro::Task<std::optional<QString>> {
        return [](int value, int failing, int count, int* running, int* peak, std::vector<int>* started,
                   std::vector<int>* finished) -> QCoro::Task<std::optional<QString>> {
            started->push_back(value);
            *peak = std::max(*peak, ++*running);
            co_await QCoro::sleepFor(std::chrono::milliseconds(5 * (count - value)));
            --*running;
            finished->push_back(value);
            if (value == failing)
                throw std::runtime_error("this one breaks");
            co_return QString::number(value * 10);
        }(item, c.failing, c.items, &running, &peak, &started, &finished);
    };

    const auto results = runTask(runBoundedParallel<int, QString>(items, task), 10s);

    ASSERT_EQ(results.size(), std::size_t(c.items));
    for (int i = 0; i < c.items; ++i) {
        if (i == c.failing)
            EXPECT_FALSE(results[i]) << i;
        else
            EXPECT_EQ(results[i], std::optional<QString>(QString::number(i * 10))) << i;
    }
    EXPECT_EQ(peak, c.expectedPeak);
    std::vector<int> sortedStarts = started;
    std::sort(sortedStarts.begin(), sortedStarts.end());
    EXPECT_EQ(sortedStarts, items) << "every item runs exactly once";
    if (c.items > 1)
        EXPECT_NE(finished, items) << "the tasks were meant to end out of order";
}

INSTANTIATE_TEST_SUITE_P(Table, BoundedParallel,
    ::testing::Values(BoundedCase{"NoItems", 0, -1, 0}, BoundedCase{"ThreeItemsRunTogether", 3, -1, 3},
        BoundedCase{"SixItemsTheThirdFailing", 6, 2, 4}, BoundedCase{"TwelveItemsTheFirstFailing", 12, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::test
