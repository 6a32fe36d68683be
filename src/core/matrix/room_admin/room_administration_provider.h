#pragma once

#include "core/matrix/room_administration.h"
#include "platform/state/provider.h"

namespace zv {

// The room administration of the signed-in account: the process-wide one while a room service is attached to
// the session, else null. Rebuilt with the room service; account-bound (a sign-in invalidates it).
extern const platform::state::Provider<RoomAdministration*> roomAdministrationProvider;

// The process-wide administration that the provider hands out (the application's, over its room service); null
// takes it away.
void setProcessRoomAdministration(RoomAdministration* administration);

} // namespace zv
