#include "core/matrix/rooms/key_backup_single_flight.h"

namespace zv {

QCoro::Task<void> KeyBackupSingleFlight::run(QString key, std::function<QCoro::Task<void>()> task)
{
    std::shared_ptr<Runs> runs = runs_;
    const auto existing = runs->constFind(key);
    if (existing != runs->cend()) {
        platform::async::SharedTask<void> pending = existing->task;
        co_await pending;
        co_return;
    }
    const quint64 id = nextId_++;
    Run entry;
    entry.id = id;
    runs->insert(key, entry);
    // The shared task starts the work at once; the entry is filled before the work can finish only when the
    // work suspends, so a synchronous finish is handled by runAndForget's own removal.
    platform::async::SharedTask<void> shared(runAndForget(runs, key, id, std::move(task)));
    auto it = runs->find(key);
    if (it != runs->end() && it->id == id)
        it->task = shared;
    co_await shared;
}

QCoro::Task<void> KeyBackupSingleFlight::runAndForget(std::shared_ptr<Runs> runs, QString key, quint64 id,
    std::function<QCoro::Task<void>()> task)
{
    std::exception_ptr failure;
    try {
        co_await task();
    } catch (...) {
        failure = std::current_exception();
    }
    auto it = runs->find(key);
    if (it != runs->end() && it->id == id)
        runs->erase(it);
    if (failure)
        std::rethrow_exception(failure);
}

void KeyBackupSingleFlight::reset()
{
    // Running work keeps the old table; entries of this one are gone.
    runs_ = std::make_shared<Runs>();
}

} // namespace zv
