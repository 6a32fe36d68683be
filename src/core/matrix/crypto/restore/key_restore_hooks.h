#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zv {

// What the encryption engine may ask of the room service around a key-backup restore. The room service sets
// them while it exists; an unset hook is skipped.
struct KeyRestoreHooks
{
    // Pauses the room service's automatic backup loads and key requests, waiting briefly for running ones.
    std::function<QCoro::Task<void>()> beginAutomaticKeyRestore;
    // Ends that pause.
    std::function<void()> finishAutomaticKeyRestore;
    // Rebuilds every open room's message list.
    std::function<void()> refreshAllTimelines;
    // Rebuilds one room's message list at once.
    std::function<void(const QString& roomId)> refreshTimeline;
    // Runs the load of a room's backup keys through the room service's single flight.
    std::function<QCoro::Task<void>(QString roomId, std::function<QCoro::Task<void>()> load)>
        loadAutomaticRoomKeysFromBackup;
};

// Waits for begin, calls clear, then waits for loadAll: the order in which stored room keys are replaced while
// the room service holds its own backup loads back.
QCoro::Task<void> restoreInboundGroupSessions(std::function<QCoro::Task<void>()> begin, std::function<void()> clear,
    std::function<QCoro::Task<void>()> loadAll);

} // namespace zv
