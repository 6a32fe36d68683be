#pragma once

#include "core/matrix/rooms/room_info_list.h"

namespace zv {

// Keeps the room names and avatars that notifications show, from the room lists the room service emits.
// Implemented by the notification subsystem.
class NotificationContextWriter
{
public:
    virtual ~NotificationContextWriter() = default;

    // Keeps only the latest list; writes it 500 ms after the last call, or at once when a write has waited
    // for 3 s or more. Never fails towards the caller.
    virtual void scheduleWrite(const RoomInfoList& rooms) = 0;
    // Forgets what it keeps of a room the user left. May throw; the caller only logs it.
    virtual void removeRoom(const QString& roomId) = 0;
};

} // namespace zv
