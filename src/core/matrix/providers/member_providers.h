#pragma once

#include "core/matrix/providers/session_services.h"
#include "platform/state/family.h"
#include "platform/state/provider.h"

#include <QString>

#include <functional>
#include <optional>

namespace zv {

// The member snapshot store of the session; null while none is attached.
extern const platform::state::Provider<RoomMembersSnapshotStore*> roomMembersSnapshotStoreProvider;
// A room's member snapshot (none for an unknown room or without a store), recomputed on every store change.
extern const platform::state::Family<platform::state::Provider<std::optional<RoomMembersSnapshot>>, QString>
    roomMembersSnapshotProvider;

// Loads a room's full member list through the session's store and yields the complete snapshot.
using EnsureFullMembers = std::function<QCoro::Task<RoomMembersSnapshot>(QString roomId)>;
// The loader of the current session. Fails with MatrixServiceError "Matrix client not initialized" when
// called without a store.
extern const platform::state::Provider<EnsureFullMembers> ensureFullRoomMembersProvider;

} // namespace zv
