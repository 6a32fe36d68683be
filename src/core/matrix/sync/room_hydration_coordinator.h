#pragma once

#include "platform/async/shared_task.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// Present when the room is ready to open: the library holds it and the room service has its timeline.
struct RoomHydrationResult
{
    friend bool operator==(const RoomHydrationResult&, const RoomHydrationResult&) = default;
};

// Prepares a room opened before the library holds it, once per room and account generation: waits until the
// library holds the room, then until the room service has its timeline. Callers that ask for the same room
// under the same generation while a run is under way share it, its result or its failure alike. A run that
// ends after the generation changed has no result, so nobody navigates into a room of another account.
// Finished runs leave no trace. Main thread only; lives as long as its pending room view.
class RoomHydrationCoordinator
{
public:
    using Operation = std::function<QCoro::Task<void>()>;

    explicit RoomHydrationCoordinator(std::function<bool(qint64 generation)> isCurrentGeneration);

    // Waits for waitForRoom, then ensureTimeline; a failure of either reaches every caller of the run. While a
    // run for (generation, roomId) is under way the operations given here are not used.
    QCoro::Task<std::optional<RoomHydrationResult>> hydrate(QString roomId, Operation ensureTimeline,
        qint64 generation, Operation waitForRoom);

    bool isRunning(qint64 generation, const QString& roomId) const;

private:
    using Run = platform::async::SharedTask<std::optional<RoomHydrationResult>>;

    static QString keyOf(qint64 generation, const QString& roomId);
    static QCoro::Task<std::optional<RoomHydrationResult>> run(std::function<bool(qint64)> isCurrent,
        qint64 generation, Operation ensureTimeline, Operation waitForRoom);
    static QCoro::Task<std::optional<RoomHydrationResult>> forget(std::shared_ptr<QHash<QString, Run>> runs,
        QString key, QCoro::Task<std::optional<RoomHydrationResult>> work);

    std::function<bool(qint64)> isCurrentGeneration_;
    // Shared with the runs, which remove their own key when they end, even after the coordinator is gone.
    std::shared_ptr<QHash<QString, Run>> runs_ = std::make_shared<QHash<QString, Run>>();
};

} // namespace zv
