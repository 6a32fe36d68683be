#include "core/matrix/sync/room_hydration_coordinator.h"

namespace zv {

RoomHydrationCoordinator::RoomHydrationCoordinator(std::function<bool(qint64 generation)> isCurrentGeneration)
    : isCurrentGeneration_(std::move(isCurrentGeneration))
{
}

QString RoomHydrationCoordinator::keyOf(qint64 generation, const QString& roomId)
{
    return QString::number(generation) + u':' + roomId;
}

bool RoomHydrationCoordinator::isRunning(qint64 generation, const QString& roomId) const
{
    return runs_->contains(keyOf(generation, roomId));
}

QCoro::Task<std::optional<RoomHydrationResult>> RoomHydrationCoordinator::hydrate(QString roomId,
    Operation ensureTimeline, qint64 generation, Operation waitForRoom)
{
    const QString key = keyOf(generation, roomId);
    Run shared = runs_->value(key);
    if (!shared.isValid()) {
        shared = Run(forget(runs_, key, run(isCurrentGeneration_, generation, std::move(ensureTimeline),
                                            std::move(waitForRoom))));
        // A run that ended without waiting already removed its key: only one under way is remembered.
        if (!shared.isFinished())
            runs_->insert(key, shared);
    }
    auto result = co_await shared;
    co_return result;
}

QCoro::Task<std::optional<RoomHydrationResult>> RoomHydrationCoordinator::run(std::function<bool(qint64)> isCurrent,
    qint64 generation, Operation ensureTimeline, Operation waitForRoom)
{
    co_await waitForRoom();
    if (!isCurrent(generation))
        co_return std::nullopt;
    co_await ensureTimeline();
    if (!isCurrent(generation))
        co_return std::nullopt;
    co_return RoomHydrationResult{};
}

QCoro::Task<std::optional<RoomHydrationResult>> RoomHydrationCoordinator::forget(
    std::shared_ptr<QHash<QString, Run>> runs, QString key, QCoro::Task<std::optional<RoomHydrationResult>> work)
{
    std::exception_ptr failure;
    std::optional<RoomHydrationResult> result;
    try {
        result = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    runs->remove(key);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace zv
