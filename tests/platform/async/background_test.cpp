#include "platform/async/background.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>

#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

using zv::platform::async::runInBackground;
using zv::test::runTask;

namespace {

struct WorkerView {
    QThread* workerThread = nullptr;
    int sum = 0;
    QString text;
};

TEST(RunInBackground, WorksOffTheCallerThreadOnCopiesAndReturnsOnTheCallerThread)
{
    std::vector<int> numbers{1, 2, 3};
    QString text = QStringLiteral("bản gốc");
    auto mayRead = std::make_shared<QSemaphore>();

    auto worker = [](std::shared_ptr<QSemaphore> mayRead, std::vector<int> numbers, QString text) {
        mayRead->acquire(); // read only after the caller changed its originals
        return WorkerView{QThread::currentThread(), std::accumulate(numbers.begin(), numbers.end(), 0), text};
    };
    QThread* resumedOn = nullptr;
    auto caller = [&]() -> QCoro::Task<WorkerView> {
        auto view = co_await runInBackground(worker, mayRead, numbers, text);
        resumedOn = QThread::currentThread();
        co_return view;
    };

    auto running = caller();
    numbers.assign({100, 200});
    text = QStringLiteral("đã sửa");
    mayRead->release();
    const auto view = runTask(std::move(running));

    EXPECT_NE(view.workerThread, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
    EXPECT_EQ(view.sum, 6);
    EXPECT_EQ(view.text, QStringLiteral("bản gốc"));
}

TEST(RunInBackground, ExceptionComesOutAsItself)
{
    auto throwsValue = [](int n) -> int { throw std::invalid_argument("bad input " + std::to_string(n)); };
    auto throwsVoid = [] { throw std::out_of_range("no room"); };

    try {
        runTask(runInBackground(throwsValue, 3));
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "bad input 3");
    }
    EXPECT_THROW(runTask(runInBackground(throwsVoid)), std::out_of_range);
}

TEST(RunInBackground, VoidWorkCompletes)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    runTask(runInBackground([](std::shared_ptr<std::atomic<bool>> flag) { flag->store(true); }, ran));
    EXPECT_TRUE(ran->load());
}

} // namespace
