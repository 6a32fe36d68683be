#pragma once

#include <QDebug>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// Runs `task` over every item with at most four tasks in flight (one per item when there are fewer than five),
// and gives one slot per item in the items' order, whatever order the tasks end in. A task that fails leaves its
// slot empty (and writes one console line); the other items still run. Each item is claimed before its task's
// first wait, so no item runs twice. Main thread only.
template <class Item, class Result>
QCoro::Task<std::vector<std::optional<Result>>> runBoundedParallel(std::vector<Item> items,
    std::function<QCoro::Task<std::optional<Result>>(const Item&)> task)
{
    static constexpr std::size_t kMaxWorkers = 4;
    struct Run
    {
        std::vector<Item> items;
        std::function<QCoro::Task<std::optional<Result>>(const Item&)> task;
        std::vector<std::optional<Result>> results;
        std::size_t next = 0;
    };
    if (items.empty())
        co_return std::vector<std::optional<Result>>();
    auto run = std::make_shared<Run>();
    run->items = std::move(items);
    run->task = std::move(task);
    run->results.resize(run->items.size());

    auto worker = [](std::shared_ptr<Run> shared) -> QCoro::Task<void> {
        while (shared->next < shared->items.size()) {
            const std::size_t index = shared->next++;
            try {
                std::optional<Result> result = co_await shared->task(shared->items[index]);
                shared->results[index] = std::move(result);
            } catch (const std::exception& error) {
                qDebug().noquote() << u"⚠️ runBoundedParallel phần tử "_qs + QString::number(index) + u" lỗi: "_qs
                        + QString::fromUtf8(error.what());
            } catch (...) {
                qDebug().noquote() << u"⚠️ runBoundedParallel phần tử "_qs + QString::number(index)
                        + u" lỗi: unknown"_qs;
            }
        }
    };
    std::size_t workerCount = kMaxWorkers;
    if (run->items.size() < kMaxWorkers + 1)
        workerCount = run->items.size();
    std::vector<QCoro::Task<void>> workers;
    workers.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i)
        workers.push_back(worker(run));
    for (auto& running : workers)
        co_await std::move(running);
    co_return std::move(run->results);
}

} // namespace zv
