#pragma once

#include <memory>

namespace zv {

class RoomServiceClock;
class ScreenRegistry;

// Registers the pending room shell ("PendingRoomShell"), which the room route shows on a narrow window for a
// room opened in the pending mode, over the process's Matrix service and room service. Its timers run on
// `clock`, the wall clock when none is given.
void registerPendingRoomScreen(ScreenRegistry& screens, std::shared_ptr<RoomServiceClock> clock = {});

} // namespace zv
