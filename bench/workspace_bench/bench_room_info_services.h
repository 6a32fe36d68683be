#pragma once

// The room service side of the room information tab for the workspace benchmarks: a room service that exists,
// whose actions succeed at once.

#include "features/chat_room/room_info/room_info_services.h"

namespace zv::bench {

class BenchRoomInfoServices final : public RoomInfoServices
{
public:
    bool roomServiceExists() const override { return true; }
    bool isPersonalRoom(const QString&) const override { return false; }
    int unreadThreadCount(const QString&) const override { return 0; }
    QCoro::Task<bool> markAsRead(QString) override { co_return true; }
    QCoro::Task<void> markAllThreadsOpened(QString) override { co_return; }
    QCoro::Task<bool> leaveRoom(QString) override { co_return true; }
    qint64 sessionGeneration() const override { return 1; }
};

} // namespace zv::bench
