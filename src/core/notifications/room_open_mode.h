#pragma once

#include <QObject>

namespace zv {

// How a room is asked to open, handed to the room route as its extra value: `pending` for a room the Matrix
// client may not hold yet (a placeholder row of the fast room list, a notification tap), which a narrow window
// shows in the pending room shell until the room is ready.
class RoomOpenModes
{
    Q_GADGET

public:
    enum class RoomOpenMode { normal, pending };
    Q_ENUM(RoomOpenMode)
};

using RoomOpenMode = RoomOpenModes::RoomOpenMode;

} // namespace zv
