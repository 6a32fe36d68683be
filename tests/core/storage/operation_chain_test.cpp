#include "core/storage/operation_chain.h"

#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zv {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// An action that waits a little (so that later actions are issued while it runs), records its name, and
// fails when asked to.
QCoro::Task<int> step(std::vector<QString>* log, QString name, std::chrono::milliseconds wait, bool fail)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
    log->push_back(name);
    if (fail)
        throw std::runtime_error("step failed");
    co_return int(log->size());
}

QCoro::Task<void> collect(std::vector<QCoro::Task<int>> tasks, std::vector<std::optional<int>>* results)
{
    for (auto& task : tasks) {
        try {
            results->push_back(co_await std::move(task));
        } catch (const std::runtime_error&) {
            results->push_back(std::nullopt);
        }
    }
}

TEST(OperationChain, RunsOneNameInCallOrderAndGoesOnAfterAFailure)
{
    OperationChain chain;
    std::vector<QString> log;
    std::vector<QCoro::Task<int>> tasks;
    // The first is the slowest: the others must still wait for it.
    tasks.push_back(chain.run<int>(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("a1"), 60ms, true); }));
    tasks.push_back(chain.run<int>(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("a2"), 5ms, false); }));
    tasks.push_back(chain.run<int>(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("a3"), 1ms, false); }));

    std::vector<std::optional<int>> results;
    runTask(collect(std::move(tasks), &results));

    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
    // The failure reached its own caller only; the second saw the state the first left.
    EXPECT_EQ(results, (std::vector<std::optional<int>>{std::nullopt, 2, 3}));
    EXPECT_FALSE(chain.busy(QStringLiteral("a")));
}

TEST(OperationChain, DifferentNamesDoNotWaitForEachOther)
{
    OperationChain chain;
    std::vector<QString> log;
    std::vector<QCoro::Task<int>> tasks;
    tasks.push_back(chain.run<int>(QStringLiteral("slow"), [&] { return step(&log, QStringLiteral("slow"), 80ms, false); }));
    tasks.push_back(chain.run<int>(QStringLiteral("fast"), [&] { return step(&log, QStringLiteral("fast"), 1ms, false); }));

    std::vector<std::optional<int>> results;
    runTask(collect(std::move(tasks), &results));

    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("fast"), QStringLiteral("slow")}));
}

} // namespace
} // namespace zv
